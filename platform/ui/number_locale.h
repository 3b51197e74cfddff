// The process locale a program runs its windows with.
#pragma once

namespace qx::platform {

// Called right after the QApplication is made, which takes the desktop's
// locale: numbers stay written and read with a decimal point (C's printf
// and readers, and Qt's default QLocale), while texts keep the desktop's
// character set. Every number path also goes through c_numbers.h; this
// keeps a library call made beside it from writing "1,5".
void KeepDecimalPoint();

}  // namespace qx::platform
