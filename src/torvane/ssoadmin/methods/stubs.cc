/*
 * Expands the method table twice, into the stub functions and into the rows that Methods()
 * returns, so a new table row reaches both.
 */
#include "torvane/dal25/xml/encoder.h"
#include "torvane/ssoadmin/methods/body.h"
#include "torvane/ssoadmin/methods/methods.h"

namespace peldor::torvane::ssoadmin::methods {

namespace soap = dal25::soap;
using dal25::methods::Call;

PELDOR_SSOADMIN_METHODS(PELDOR_DAL25_STUB)

base::Result<std::string> LoginBody::C14N() const { return dal25::xml::Marshal(*Req); }

std::span<const dal25::methods::Method> Methods() {
  using dal25::methods::Method;
  using dal25::methods::NewRequestBody;
  // Static, because the returned span points into this array.
  static const Method kRows[] = {PELDOR_SSOADMIN_METHODS(PELDOR_DAL25_ROW)};
  return kRows;
}

}  // namespace peldor::torvane::ssoadmin::methods
