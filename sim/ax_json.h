// Attribute values as a scene writes them and as the event log reports them.
//
// Plain JSON stands for itself: a string, a boolean, an integer, a fraction
// (any number with a fraction part or exponent), an array (a list), null (a
// read that succeeds with no value). Tagged objects give the other kinds:
// {"point":[x,y]}, {"size":[w,h]}, {"other":"AXValueCFRange"},
// {"fraction":1}, {"element":{...an element...}}, and, for a whole attribute
// only, {"error":-25205}: a read that fails with that code.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "json_read.h"
#include "seam/ax_value.h"

namespace dunlin::sim {

// Makes the element that a {"element": ...} value describes.
using MakeElement = std::function<Element(const At& element)>;

// One attribute: a value, or {"error": code}.
AxRead decodeAttribute(const At& a, const MakeElement& make);
AxValue decodeValue(const At& a, const MakeElement& make, int depth = 0);

// The value in the same notation; an element is {"element": token}.
nlohmann::json encodeValue(const AxValue& v);

}  // namespace dunlin::sim
