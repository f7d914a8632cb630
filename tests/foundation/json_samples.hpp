// JSON values shared by the writer and digest tests.
#pragma once

#include "foundation/json.hpp"

namespace vask::foundation::test {

// {"b":1,"a":{"d":[3,{"z":true,"y":null}],"c":"x"},"B":false,"é":1.5,"ab":[],"e":{}}, built in
// that insertion order.
inline Json mixed_order_object() {
  Json inner = Json::object();
  inner["z"] = true;
  inner["y"] = nullptr;
  Json a = Json::object();
  a["d"] = Json::array({3, inner});
  a["c"] = "x";
  Json value = Json::object();
  value["b"] = 1;
  value["a"] = a;
  value["B"] = false;
  value["\xc3\xa9"] = 1.5;
  value["ab"] = Json::array();
  value["e"] = Json::object();
  return value;
}

}  // namespace vask::foundation::test
