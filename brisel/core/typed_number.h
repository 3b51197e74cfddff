// Numbers typed into the dialogs' boxes. The whole text must be the number
// (blanks around it allowed) and within its field's range; otherwise the
// box's refusal names the field and nothing is sent.
#pragma once

#include <optional>
#include <string>

namespace qx::brisel {

struct TypedField {
    const char* name;  // as the box's label says it
    double min, max;
    bool whole;        // a whole number only (no fraction)
    const char* unit;  // after the range in the refusal; may be empty
    // The step the value is sent in (0: exact). A value other than 0 below
    // it would reach the module as 0 and is refused.
    double step = 0;
};

// The text as one decimal number (blanks around it allowed), read with a
// point for the fraction whatever the user's locale (the one reader of
// typed values and clone files); nullopt otherwise.
std::optional<double> ReadDecimal(const std::string& text);
// The number, or nullopt when the text is not one number in the range.
std::optional<double> ReadTyped(const std::string& text, const TypedField& field);
// "Tank Size: enter a number from 0 to 17311 gal." and the like.
std::string TypedRefusal(const TypedField& field, const std::string& name = {});
// Why `text` is refused: for a number within the range that the field
// would round, the nearest values it holds; otherwise the range as above.
std::string TypedRefusal(const TypedField& field, const std::string& name, const std::string& text);

}  // namespace qx::brisel
