// Numbers written and read with a decimal point whatever the desktop's
// language. Qt sets the process locale from the desktop when a program
// starts, and C's printf and strtod then write and read "1,5": every path
// that turns a number into text or text into a number goes through here.
#pragma once

#include <locale.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace qx::platform {

// The C locale, for the *_l calls (strftime_l: English day and month names
// whatever the desktop's language).
locale_t CLocale();

// Switches this thread to the C locale for the scope (printf of a format
// from a file, regular expressions over byte texts).
class CLocaleScope {
  public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_;
};

// printf into a std::string of any length, in the C locale.
std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrVPrintf(const char* format, va_list args);

// `format` applied to one double, in the C locale. The caller has checked
// that the format (from a file or a script) takes exactly one double.
std::string PrintOneNumber(const std::string& format, double value);

// A decimal number read from the start of `text` as strtod reads one in
// the C locale: blanks, a sign, digits with one point, an exponent; no
// "0x", no "inf". Reading stops at the first character that cannot
// continue the number; no number reads 0. `used` (when given) receives how
// many characters were read, 0 when there was no number.
double ReadDecimal(std::string_view text, std::size_t* used = nullptr);

}  // namespace qx::platform
