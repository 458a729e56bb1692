// The property-retrieval requests of the inventory's list reads: every datacenter below the root
// folder, and every host below a datacenter's host folder (in clusters and in stand-alone compute
// resources, at any folder depth), with the host properties the inventory reads.
#pragma once

#include <string>
#include <vector>

#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::slthelper {

// The property paths read for every host, in the order they are asked for.
const std::vector<std::string>& hostProperties();

// Every datacenter reachable from `rootFolder` through nested folders, with its "hostFolder".
// "_this" is left empty for the property collector to fill.
torvane::dal25::types::RetrieveProperties dcRetrievalFilterSpec(
    const torvane::dal25::types::ManagedObjectReference& rootFolder);

// Every host of the datacenter `dc`, with hostProperties().
torvane::dal25::types::RetrieveProperties hostRetrievalFilterSpec(
    const torvane::dal25::types::ManagedObjectReference& dc);

}  // namespace peldor::slthelper
