#pragma once

#include <vector>

#include "vars/webxml/order.h"

namespace vantik::webxml {

/// The tabs of the workspace, each with its "Diagram" and its "Bloc" list.
std::vector<Record> CreateWork(const CProcess& process, const OrderBlocs& order);

}  // namespace vantik::webxml
