#pragma once

// Short forms for reading arguments and writing results inside ExecuteFunction.

#include "script/script_host.h"

#include <string>

namespace korvex {

inline std::string StringParam(const TraParamList& params, int index) {
    std::string value;
    params.GetParamValue(index, value);
    return value;
}
inline int32_t IntegerParam(const TraParamList& params, int index) {
    int32_t value = 0;
    params.GetParamValue(index, value);
    return value;
}
inline bool BooleanParam(const TraParamList& params, int index) {
    bool value = false;
    params.GetParamValue(index, value);
    return value;
}
inline double DateTimeParam(const TraParamList& params, int index) {
    double value = 0;
    params.GetParamValue(index, value);
    return value;
}
// The object argument as the class the function needs, or nullptr (none, or another class).
template <class T> T* ObjectParam(const TraParamList& params, int index) {
    TScriptObject* value = nullptr;
    params.GetParamValue(index, value);
    return dynamic_cast<T*>(value);
}
// Functions write their result into the slot after the declared parameters.
template <class T> void SetResult(TraParamList& params, const T& value) {
    params.SetParamValue(params.Count() - 1, value);
}

} // namespace korvex
