#include "brisel/core/typed_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rvc/numbers.h"
#include "toolkit/values/value_text.h"

namespace qx::brisel {

namespace {

// The field's one value: a number, optionally followed by its unit.
rvc::ValueRules RulesOf(const char* unit) {
    rvc::ValueRules rules;
    if (unit != nullptr && *unit != '\0') {
        rules.units.emplace_back(unit);
    }
    return rules;
}

std::optional<double> ReadNumber(const std::string& text, const char* unit) {
    const rvc::OneValue read = rvc::ReadOneValue(text, RulesOf(unit));
    if (!read || read.parts.size() != 1 || !std::isfinite(read.parts.front())) {
        return std::nullopt;
    }
    return read.parts.front();
}

// The step a field's value is sent in; 0 for any number.
double StepOf(const TypedField& field) {
    return field.step > 0 ? field.step : field.whole ? 1.0 : 0.0;
}

}  // namespace

std::optional<double> ReadDecimal(const std::string& text) {
    return ReadNumber(text, nullptr);
}

std::optional<double> ReadTyped(const std::string& text, const TypedField& field) {
    const auto read = ReadNumber(text, field.unit);
    if (!read) {
        return std::nullopt;
    }
    const double value = *read;
    if (value < field.min || value > field.max || (field.whole && value != std::trunc(value)) ||
        (value != 0 && std::fabs(value) < field.step)) {
        return std::nullopt;
    }
    // A value between two steps would reach the module rounded.
    if (field.step > 0) {
        const double steps = value / field.step;
        if (std::fabs(steps - std::round(steps)) > 1e-6) {
            return std::nullopt;
        }
    }
    return value;
}

std::string TypedRefusal(const TypedField& field, const std::string& name,
                         const std::string& text) {
    const std::string range = TypedRefusal(field, name);
    const double step = StepOf(field);
    const auto value = ReadNumber(text, field.unit);
    if (step == 0 || !value || *value < field.min || *value > field.max) {
        return range;
    }
    // Within the range but between two steps: the module would hold another
    // value. Name the nearest it holds.
    rvc::ValueField one;
    one.rules = RulesOf(field.unit);
    one.rawOf = [step, v = *value](std::string_view) -> std::optional<std::int64_t> {
        return std::llround(v / step);
    };
    one.heldOf = [step](std::int64_t raw) { return static_cast<double>(raw) * step; };
    one.textOf = [step, &field](std::int64_t raw) {
        return qx::values::FormatC("%g%s%s", static_cast<double>(raw) * step,
                                   *field.unit != '\0' ? " " : "", field.unit);
    };
    one.lowest = static_cast<std::int64_t>(std::ceil(field.min / step - 1e-9));
    one.highest = static_cast<std::int64_t>(std::floor(field.max / step + 1e-9));
    one.shownDecimals = 0;
    one.notCarried = range;
    one.outOfRange = range;
    const std::string why = rvc::TypedRefusal(text, one);
    return why.empty() || why == range ? range : (name.empty() ? field.name : name) + ": " + why;
}

std::string TypedRefusal(const TypedField& field, const std::string& name) {
    if (field.step > 0 && field.min == 0) {
        return qx::values::FormatC("%s: enter 0 or a number from %g to %g%s%s.",
                                   name.empty() ? field.name : name.c_str(), field.step, field.max,
                                   *field.unit != '\0' ? " " : "", field.unit);
    }
    return qx::values::FormatC("%s: enter %s from %g to %g%s%s.",
                               name.empty() ? field.name : name.c_str(),
                               field.whole ? "a whole number" : "a number", field.min, field.max,
                               *field.unit != '\0' ? " " : "", field.unit);
}

}  // namespace qx::brisel
