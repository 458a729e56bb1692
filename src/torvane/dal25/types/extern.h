// Each dal25 record's descriptor is built by one file only: its header declares TypeOf of the
// record extern (PELDOR_DAL25_EXTERN) and one file of the registry instantiates it
// (PELDOR_DAL25_INSTANTIATE), so including a header of records costs little to compile.
#pragma once

#include "base/reflect/type_of.h"

#define PELDOR_DAL25_EXTERN(T) \
  extern template const ::peldor::base::reflect::Type* ::peldor::base::reflect::TypeOf<T>();
#define PELDOR_DAL25_INSTANTIATE(T) \
  template const ::peldor::base::reflect::Type* ::peldor::base::reflect::TypeOf<T>();
