#include "brisel/core/typed_number.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "rvc/field.h"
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

// The decimals of a field that takes any number: the finest whose count
// over its range fits the field's 32 bits (0.00001 gal for a tank's size).
int FineDecimals(const TypedField& field) {
    constexpr double kMostSteps = 4294967295.0;
    int decimals = 0;
    while (decimals < 9 && std::fabs(field.max) * std::pow(10.0, decimals + 1) <= kMostSteps) {
        ++decimals;
    }
    return decimals;
}

// The typed field as a field of steps from its lowest to its highest
// value, with its unit; past either end it says its range. A field sent
// in steps shows "%g" ("12.3"); one that takes any number shows its fine
// decimals, since "%g" holds a typed whole number equal to any value
// within half a unit of it ("0" to a lowest size of 0.3).
rvc::Field Described(const TypedField& typed, const std::string& name) {
    const bool any = typed.step <= 0 && !typed.whole;
    const int decimals = any ? FineDecimals(typed) : 0;
    const double step = typed.step > 0 ? typed.step : any ? std::pow(10.0, -decimals) : 1.0;
    rvc::Field field;
    field.width = 32;
    field.codes = rvc::FieldCodes::kNone;
    field.scale = step;
    field.format = any ? "%." + std::to_string(decimals) + "f" : "%g";
    if (*typed.unit != '\0') {
        field.format += ' ';
        for (const char* c = typed.unit; *c != '\0'; ++c) {
            field.format += *c == '%' ? "%%" : std::string(1, *c);
        }
    }
    // The ends in steps, each end itself a step however the division rounds.
    constexpr double kSlack = 1e-4;
    field.lowest = static_cast<std::int64_t>(std::ceil(typed.min / step - kSlack));
    field.highest = static_cast<std::int64_t>(std::floor(typed.max / step + kSlack));
    field.rangeWords = [typed, name](std::string_view, rvc::FieldRefusal) {
        return TypedRefusal(typed, name);
    };
    return field;
}

}  // namespace

std::optional<double> ReadDecimal(const std::string& text) {
    return ReadNumber(text, nullptr);
}

std::optional<double> ReadTyped(const std::string& text, const TypedField& field) {
    if (!Described(field, {}).Parse(text)) {
        return std::nullopt;
    }
    // The number as typed: each command converts it as it always has.
    return ReadNumber(text, field.unit);
}

std::string TypedRefusal(const TypedField& field, const std::string& name,
                         const std::string& text) {
    // Within the range but between two steps, the module would hold
    // another value: the refusal names the nearest it holds. Any other
    // refusal names the range.
    const rvc::FieldParse parse = Described(field, name).Parse(text);
    if (parse.why == rvc::FieldRefusal::kNotHeld) {
        return (name.empty() ? field.name : name) + ": " + parse.refusal;
    }
    return TypedRefusal(field, name);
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
