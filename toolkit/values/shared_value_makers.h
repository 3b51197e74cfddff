// The formatter instances that every tool shares: one 16-bit volts
// formatter, one on/off flag, one month list, and so on. They are made once
// at start-up, kept under fixed names, and never change afterwards; the
// dictionary builders hand them to their rows and every data item made from
// a row shares the row's instance.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/text_value_makers.h"
#include "toolkit/values/value_maker.h"

namespace qx::values {

// Every shared instance: class, name, constructor arguments. "\260" is the
// degree sign of Windows-1252 (0xB0).
#define QX_SHARED_VALUE_MAKERS(X)                                                         \
    X(ValueMaker, VmPlain, ())                                                            \
    X(ValueMakerDecByte, VmDec4Bit, (15))                                                 \
    X(ValueMakerDecByte, VmDec5Bit, (31))                                                 \
    X(ValueMakerDecByte, VmDec6Bit, (63))                                                 \
    X(ValueMakerDecByte, VmDecByte, (255))                                                \
    X(ValueMakerSignedTenthPctByte, VmSignedTenthPct, ())                                 \
    X(ValueMakerDecWord, VmDecWord, ())                                                   \
    X(ValueMakerDec3Byte, VmDec3Byte, ())                                                 \
    X(ValueMakerDecUint, VmDecUint, ())                                                   \
    X(ValueMakerHexByte, VmHexByte, ())                                                   \
    X(ValueMakerHexWord, VmHexWord, ())                                                   \
    X(ValueMakerHex3Byte, VmHex3Byte, ())                                                 \
    X(ValueMakerHexUint, VmHexUint, ())                                                   \
    X(ValueMakerHex5Byte, VmHex5Byte, ())                                                 \
    X(ValueMakerFullPacket, VmFullPacket, ())                                             \
    X(ValueMakerRVCPct, VmRvcPct, ())                                                     \
    X(ValueMakerSecsPlusByte, VmSecsPlusByte, ())                                         \
    X(ValueMakerTankLevel, VmTankLevel, ())                                               \
    X(ValueMakerTimeOfDay, VmTimeOfDay, ())                                               \
    X(ValueMakerString36Char, VmString36Char, ())                                         \
    X(ValueMakerString6Char, VmString6Char, ())                                           \
    X(ValueMakerGenRunTime, VmGenRunTime, ())                                             \
    X(ValueMakerTimeYMD, VmTimeYMD, ())                                                   \
    X(ValueMakerTimeHMS, VmTimeHMS, ())                                                   \
    X(ValueMakerDiagFullCode, VmDiagFullCode, ())                                         \
    X(ValueMakerFlexWord, VmVdcWord, ("%0.2f Vdc", SinglePrecision(0.05f), 0))            \
    X(ValueMakerFlexWord, VmVacWord, ("%0.2f Vac", SinglePrecision(0.05f), 0))            \
    X(ValueMakerFlexWord, VmAdcWord, ("%0.1f Adc", SinglePrecision(0.05f), -1600))        \
    X(ValueMakerFlexWord, VmAacWord, ("%0.1f Aac", SinglePrecision(0.05f), -1600))        \
    X(ValueMakerFlexWord, VmHzWord, ("%0.1f Hz", 0.0078125, 0))                           \
    X(ValueMakerFlexByte, VmHzByte, ("%0.0f Hz", 8, 1, 0))                                \
    X(ValueMakerFlexWord, VmVarWord, ("%0.0f VAr", 1, -32000))                            \
    X(ValueMakerFlexWord, VmWattWord, ("%0.0f W", 1, 0))                                  \
    X(ValueMakerFlexByte, VmAdcByte, ("%0.0f Adc", 8, 1, 0))                              \
    X(ValueMakerFlexUint, VmMilliAmpUint, ("%0.3Lf A", 0.001, -2000000))                  \
    X(ValueMakerFlexByte, VmAacByte, ("%0.0f Aac", 8, 1, 0))                              \
    X(ValueMakerFlexWord, VmMilliVdcWord, ("%0.3f Vdc", SinglePrecision(0.001f), 0))      \
    X(ValueMakerFlexWord, VmTempFWord,                                                    \
      ("%0.1f \260F", SinglePrecision(0.05625f), SinglePrecision(-459.4f)))               \
    X(ValueMakerFlexByte, VmTempFByte, ("%0.1f \260F", 8, SinglePrecision(1.8f), -40))    \
    X(ValueMakerFlexByte, VmTempCByte, ("%0.0f \260C", 8, 1, -40))                        \
    X(ValueMakerFlexByte, VmTenthTempCByte, ("%0.1f \260C", 8, SinglePrecision(0.1f), 0)) \
    X(ValueMakerFlexByte, VmSecByte, ("%0.0f sec", 8, 1, 0))                              \
    X(ValueMakerFlexWord, VmSecWord, ("%0.0f sec", 1, 0))                                 \
    X(ValueMakerFlexByte, VmSec5Byte, ("%0.0f sec", 8, 5, 0))                             \
    X(ValueMakerFlexByte, VmTenthVoltByte, ("%0.1f V", 8, SinglePrecision(0.1f), 0))      \
    X(ValueMakerFlexByte, VmTenthAmpByte, ("%0.1f A", 8, SinglePrecision(0.1f), 0))       \
    X(ValueMakerFlexByte, VmTenthSecByte, ("%0.1f sec", 8, SinglePrecision(0.1f), 0))     \
    X(ValueMakerFlexByte, VmMinByte, ("%0.0f min", 8, 1, 0))                              \
    X(ValueMakerFlexWord, VmMinWord, ("%0.0f min", 1, 0))                                 \
    X(ValueMakerFlexByte, VmTenthMinByte, ("%0.1f min", 8, SinglePrecision(0.1f), 0))     \
    X(ValueMakerFlexByte, VmDaysByte, ("%0.0f days", 8, 1, 0))                            \
    X(ValueMakerFlexWord, VmLitreWord, ("%0.0f ltr", 1, 0))                               \
    X(ValueMakerFlexWord, VmPsiWord, ("%0.1f PSI", SinglePrecision(0.0145f), 0))          \
    X(ValueMakerFlexWord, VmHalfSecWord, ("%.1f sec", 0.5, 0))                            \
    X(ValueMakerFlexWord, VmMbarWord, ("%6.1f mBar", SinglePrecision(0.1f), 0))           \
    X(ValueMakerFlexWord, VmAngleWord, ("%3.0f\260", 0.0078125, 0))                       \
    X(ValueMakerFlexWord, VmPsiKpaWord, ("%5.0f PSI", SinglePrecision(0.1450377f), 0))    \
    X(ValueMakerFlexByte, VmPsiByte, ("%3.0f PSI", 8, 1, 0))                              \
    X(ValueMakerFlexWord, VmAmpHourWord, ("%.0f A*h", 1, 0))                              \
    X(ValueMakerFlexWord, VmMilliSecWord, ("%.0f ms", 1, 0))                              \
    X(ValueMakerFlexWord, VmKelvinWord, ("%.0f \260K", 1, 0))                             \
    X(ValueMakerFlexFlag, VmFlagEnabled, ("Disabled", "Enabled", 2))                      \
    X(ValueMakerFlexFlag, VmFlagOn, ("Off", "On", 2))                                     \
    X(ValueMakerFlexFlag, VmFlagYes, ("No", "Yes", 2))                                    \
    X(ValueMakerFlexFlag, VmFlagLeg, ("Leg 1", "Leg 2", 2))                               \
    X(ValueMakerFlexFlag, VmFlagConnect, ("Disconnect", "Connect", 2))                    \
    X(ValueMakerFlexFlag, VmFlagManual, ("Auto", "Manual", 2))                            \
    X(ValueMakerFlexFlag, VmFlagOver, ("Under", "Over", 2))                               \
    X(ValueMakerFlexFlag, VmFlagOne, ("Zero", "One", 2))                                  \
    X(ValueMakerFlexFlag, VmFlagLower, ("No Action", "Lower", 2))                         \
    X(ValueMakerFlexFlag, VmFlagRaise, ("No Action", "Raise", 2))                         \
    X(ValueMakerFlexFlag, VmFlagWarning, ("Ok", "Warning", 2))                            \
    X(ValueMakerFlexFlag, VmFlagFault, ("Ok", "Fault", 2))                                \
    X(ValueMakerFlexFlag, VmFlagExtended, ("Retracted", "Extended", 2))                   \
    X(ValueMakerFlexFlag, VmFlagLoaded, ("No Load", "Loaded", 2))                         \
    X(ValueMakerFlexFlag, VmFlagBelow, ("At or Above", "Below", 2))                       \
    X(ValueMakerFlexFlag, VmFlagLow, ("Ok", "Low", 2))                                    \
    X(ValueMakerFlexFlag, VmFlagDoNotMove, ("Ok To Move", "Do Not Move", 2))              \
    X(ValueMakerFlexFlag, VmFlagLocked, ("Unlocked", "Locked", 2))                        \
    X(ValueMakerFlexFlag, VmFlagRetracted, ("Not Retracted", "Retracted", 2))             \
    X(ValueMakerFlexFlag, VmFlagExtendedOnly, ("Not Extended", "Extended", 2))            \
    X(ValueMakerFlexFlag, VmFlagUnlocked, ("Not Unlocked", "Unlocked", 2))                \
    X(ValueMakerFlexFlag, VmFlagOnAuto, ("Auto", "On", 2))                                \
    X(ValueMakerFlexFlag, VmFlagNotSine, ("Sine", "Not Sine", 2))                         \
    X(ValueMakerFlexFlag, VmFlagOpen, ("Closed", "Open", 2))                              \
    X(ValueMakerFlexFlag, VmFlagFlushing, ("Closed", "Flushing", 2))                      \
    X(ValueMakerFlexFlag, VmFlagDelivered, ("Required", "Delivered", 2))                  \
    X(ValueMakerFlexFlag, VmFlagBypass, ("Normal", "Bypass", 2))                          \
    X(ValueMakerFlexFlag, VmFlagNotSecured, ("Secured", "Not Secured", 2))                \
    X(ValueMakerFlexFlag, VmFlagActive, ("Inactive", "Active", 2))                        \
    X(ValueMakerFlexFlag, VmFlagParkBrake, ("None", "Park Brake", 2))                     \
    X(ValueMakerFlexFlag, VmFlagDisabled, ("Enabled", "Disabled", 2))                     \
    X(ValueMakerFlexFlag, VmFlagLimitReached, ("Not Reached", "Limit Reached", 2))        \
    X(ValueMakerFlexFlag, VmFlagDisconnected, ("Connected", "Disconnected", 2))           \
    X(ValueMakerFlexFlag, VmFlagLinked, ("Independent", "Linked", 2))                     \
    X(ValueMakerFlexFlag, VmFlagPreCharging, ("Off", "PreCharging", 2))                   \
    X(ValueMakerFlexFlag, VmFlagClearHistory, ("No Action", "Clear History", 2))          \
    X(ValueMakerFlexFlag, VmFlagBusOff, ("Normal", "Bus Off", 2))                         \
    X(ValueMakerFlexFlag, VmFlagLocal, ("Remote", "Local", 2))                            \
    X(ValueMakerFlexFlag, VmFlagIncrement, ("Decrement", "Increment", 2))                 \
    X(ValueMakerFlexFlag, VmFlagWrvc, ("Non-WRV-C", "WRV-C", 2))                          \
    X(ValueMakerFlexFlag, VmFlagSecure, ("Insecure", "Secure", 2))                        \
    X(ValueMakerFlexFlag, VmFlagSearch, ("Stop", "Search", 2))                            \
    X(ValueMakerFlexFlag, VmFlagVisible, ("Hidden", "Visible", 2))                        \
    X(ValueMakerFlexFlag, VmFlagDenyNonSecure, ("AcceptNonSecure", "DenyNonSecure", 2))   \
    X(ValueMakerFlexFlag, VmFlagDerating, ("Ok", "Derating", 2))                          \
    X(ValueMakerFlexFlag, VmFlagUnlock, ("Lock", "Unlock", 2))                            \
    X(ValueMakerMonth, VmMonth, ())                                                       \
    X(ValueMakerRevisionType, VmRevisionType, ())                                         \
    X(ValueMakerDayOfWeek, VmDayOfWeek, ())                                               \
    X(ValueMakerFlexSelection, VmOffOnSelection, (8))                                     \
    X(ValueMakerAGSCritType, VmAGSCritType, ())                                           \
    X(ValueMakerExtendRetract, VmExtendRetract, ())                                       \
    X(ValueMakerThermOpMode, VmThermOpMode, ())                                           \
    X(ValueMakerACPhase, VmACPhase, ())                                                   \
    X(ValueMakerStackMode, VmStackMode, ())                                               \
    X(ValueMakerChargerState, VmChargerState, ())                                         \
    X(ValueMakerDCChargeState, VmDCChargeState, ())                                       \
    X(ValueMakerBatteryType, VmBatteryType, ())                                           \
    X(ValueMakerForceCharge, VmForceCharge, ())                                           \
    X(ValueMakerACOpMode, VmACOpMode, ())                                                 \
    X(ValueMakerACVoltageFault, VmACVoltageFault, ())                                     \
    X(ValueMakerQualificationStatus, VmQualificationStatus, ())                           \
    X(ValueMakerOpeningClosing, VmOpeningClosing, ())                                     \
    X(ValueMakerMotorCommand, VmMotorCommand, ())                                         \
    X(ValueMakerLoadCommand, VmLoadCommand, ())                                           \
    X(ValueMakerDimmerCommand, VmDimmerCommand, ())                                       \
    X(ValueMakerGenIndCommand, VmGenIndCommand, ())                                       \
    X(ValueMakerChargeAlgorithm, VmChargeAlgorithm, ())                                   \
    X(ValueMakerPreHeatStatus, VmPreHeatStatus, ())                                       \
    X(ValueMakerWaterHeaterCommand, VmWaterHeaterCommand, ())                             \
    X(ValueMakerEntryStepMode, VmEntryStepMode, ())                                       \
    X(ValueMakerCANProtocol, VmCANProtocol, ())                                           \
    X(ValueMakerCANBitRate, VmCANBitRate, ())                                             \
    X(ValueMakerCANTermination, VmCANTermination, ())                                     \
    X(ValueMakerReferFuelSource, VmReferFuelSource, ())                                   \
    X(ValueMakerReferOpMode, VmReferOpMode, ())                                           \
    X(ValueMakerDCSourceFunction, VmDCSourceFunction, ())                                 \
    X(ValueMakerDriverShutdown, VmDriverShutdown, ())                                     \
    X(ValueMakerDriverTempWarning, VmDriverTempWarning, ())                               \
    X(ValueMakerDriverType, VmDriverType, ())                                             \
    X(ValueMakerDriverCommand, VmDriverCommand, ())                                       \
    X(ValueMakerNakCode, VmNakCode, ())                                                   \
    X(ValueMakerWirelessConnectionType, VmWirelessConnectionType, ())                     \
    X(ValueMakerWirelessPairingInitiatorStatus, VmWirelessPairingInitiatorStatus, ())     \
    X(ValueMakerWirelessPairingInitiatorCommand, VmWirelessPairingInitiatorCommand, ())   \
    X(ValueMakerWirelessPairingResponderStatus, VmWirelessPairingResponderStatus, ())     \
    X(ValueMakerWirelessResponderLastCmd, VmWirelessResponderLastCmd, ())                 \
    X(ValueMakerWirelessPairingResponderCommand, VmWirelessPairingResponderCommand, ())   \
    X(ValueMakerLoadDirection, VmLoadDirection, ())                                       \
    X(ValueMakerDeratingCause, VmDeratingCause, ())                                       \
    X(ValueMakerACCompressorSts, VmACCompressorSts, ())                                   \
    X(ValueMakerACComponentMode, VmACComponentMode, ())                                   \
    X(ValueMakerACComponentState, VmACComponentState, ())                                 \
    X(ValueMakerExtremeUnderOver, VmExtremeUnderOver, ())                                 \
    X(ValueMakerAwningInputFctn, VmAwningInputFctn, ())                                   \
    X(ValueMakerRGBWColorFadeMode, VmRGBWColorFadeMode, ())                               \
    X(ValueMakerRGBWColorChasingPattern, VmRGBWColorChasingPattern, ())                   \
    X(ValueMakerRGBWColorChasingDirection, VmRGBWColorChasingDirection, ())               \
    X(ValueMakerRGBWFadeType, VmRGBWFadeType, ())                                         \
    X(ValueMakerRGBWOutputControlType, VmRGBWOutputControlType, ())

// Sole owner of every shared formatter and of any made later through Make; the typed pointer
// fields, by_name_ and Find all hand out non-owning pointers that stay valid only while this
// object lives. Only MakeSharedValueMakers can add named entries, since MakeNamed is private and
// that function is the only friend. Once the factory has run, the named set is fixed and only Make
// can add further instances.
class SharedValueMakers {
  public:
    // A default-constructed object has every named field null and an empty registry; only
    // MakeSharedValueMakers fills it, so an object built by hand gives nullptr from every field
    // and from Find.
    SharedValueMakers() = default;
    // Copying is refused because two objects would hold the same raw pointers while only one owned
    // them. Declaring the copy operations also suppresses the implicit moves, so the object stays
    // where it was made and is passed around through the unique_ptr that MakeSharedValueMakers
    // returns.
    SharedValueMakers(const SharedValueMakers&) = delete;
    // Assignment is refused for the same reason, so an existing object can never be overwritten
    // and drop instances that rows still point to.
    SharedValueMakers& operator=(const SharedValueMakers&) = delete;

// Each list entry becomes a pointer of its own class: the VmVdcWord entry, for example, yields
// ValueMakerFlexWord* VmVdcWord = nullptr. Callers therefore reach class-specific members such as
// AddChoice on VmOffOnSelection without a cast. Each field stays null until MakeSharedValueMakers
// assigns it.
#define QX_DECLARE_SHARED(Class, Name, Args) Class* Name = nullptr;
    // The same list drives MakeSharedValueMakers, so each field gets one registered instance under
    // its own field name, and adding a shared instance takes one list entry and nothing else. A
    // name used twice in the list would declare the same member twice and fail to compile, which
    // keeps the registry's names distinct.
    QX_SHARED_VALUE_MAKERS(QX_DECLARE_SHARED)
#undef QX_DECLARE_SHARED

    // The shared instance of that name, or nullptr.
    ValueMaker* Find(std::string_view name) const;
    // The names in the order the instances were made.
    const std::vector<std::string>& names() const {
        // This is the order of the entries in QX_SHARED_VALUE_MAKERS, VmPlain first and
        // VmRGBWOutputControlType last. By contrast, by_name_ iterates in sorted name order.
        // Instances made through Make are not listed here.
        return names_;
    }

    // Makes a formatter that lives as long as the shared ones, for rows that
    // need one of their own.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        // Constructs T from the forwarded arguments. The new instance joins the same owner as the
        // named ones, and nothing here removes it before this object is destroyed. For example,
        // Make<ValueMakerFlexSelection>(8) yields a fresh list whose AddChoice calls leave the
        // shared VmOffOnSelection untouched.
        auto maker = std::make_unique<T>(std::forward<Args>(args)...);
        // The raw pointer must be taken before the move below, because afterwards maker is empty.
        T* raw = maker.get();
        // Only the unique_ptr moves into the vector; the formatter keeps its heap address, so raw
        // and every earlier pointer stay valid even when owned_ reallocates.
        owned_.push_back(std::move(maker));
        // The instance gets no name: Find cannot return it and names() does not list it, so the
        // caller must keep this pointer.
        return raw;
    }

  private:
    // Friendship gives only this factory access to MakeNamed; everyone else can add unnamed
    // instances through Make but cannot register a name.
    friend std::unique_ptr<SharedValueMakers> MakeSharedValueMakers();

    // Owns the instance as Make does and also records it under name. Taking unique_ptr<T> rather
    // than unique_ptr<ValueMaker> keeps the concrete type, so the result can be stored in the
    // matching typed field.
    template <typename T>
    T* MakeNamed(std::string name, std::unique_ptr<T> maker) {
        // Taken before the unique_ptr moves into owned_, for the same reason as in Make.
        T* raw = maker.get();
        owned_.push_back(std::move(maker));
        // operator[] would replace an earlier entry of the same name while names_ would list it
        // twice; the list's distinct member names keep that from happening.
        by_name_[name] = raw;
        // The name is moved only after the map has copied it as a key; in the other order the key
        // would be a moved-from string.
        names_.push_back(std::move(name));
        // The concrete pointer goes back to the factory, which assigns it straight to the field of
        // the same name, e.g. a ValueMakerMonth* into VmMonth.
        return raw;
    }

    // Holds named and unnamed instances alike, in creation order. They are destroyed with this
    // vector, after which every pointer handed out from the fields, Find or Make dangles.
    std::vector<std::unique_ptr<ValueMaker>> owned_;
    // The transparent std::less<> comparator lets Find look up a string_view directly, without
    // building a std::string on each call. Its values point into owned_ and own nothing; a name
    // not registered here, including any instance from Make, makes Find return nullptr.
    std::map<std::string, ValueMaker*, std::less<>> by_name_;
    // Registered names in creation order, returned by names().
    std::vector<std::string> names_;
};

// Makes every shared instance. The tool application calls it once at
// start-up, before any dictionary is built, and keeps the result for the
// whole run.
std::unique_ptr<SharedValueMakers> MakeSharedValueMakers();

}  // namespace qx::values
