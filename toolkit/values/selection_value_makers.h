// Selection formatters: a numeric field shown as one of a fixed list of
// named choices, and a chosen name turned back into its number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "toolkit/values/value_maker.h"

namespace qx::values {

// A field of `bit_count` bits whose values map to texts: the choices are the
// field's list. With n bits the value 2^n - 1 shows "N/D" and 2^n - 2 "Err";
// a value without a choice shows "Invalid". Text is matched against the
// choices as typed, ignoring case, and only a value below 2^n - 2 is
// accepted, so no text can produce a reserved value or one wider than the
// field.
class ValueMakerSelection : public ValueMaker {
  public:
    using Choices = std::initializer_list<std::pair<std::uint8_t, const char*>>;

    explicit ValueMakerSelection(int bit_count, Choices choices = {});

    std::string Format(std::span<const std::uint8_t> value) const override;
    bool CopyChoices(ChoiceMap& choices) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    // None while no choice fits the field: an empty list takes nothing.
    const rvc::Field* field() const override;
    bool IsSelection() const override { return true; }
    bool IsTwoBit() const override { return mask_ == 3; }
    int BitCount() const override { return bit_count_; }
    void WriteDefinition(DefinitionStream& out) const override;

    std::uint32_t mask() const { return mask_; }

  protected:
    // Sets (or replaces) the text of one value.
    void SetChoice(std::uint8_t value, std::string text);
    const ChoiceMap& choices() const { return choices_; }
    // Makes `choices` the field's list: those the field can carry.
    template <typename Map>
    void ListChoices(const Map& choices);

  private:
    std::uint8_t bit_count_;
    std::uint32_t mask_;
    ChoiceMap choices_;
};

// Two texts, for 0 and 1.
class ValueMakerFlexFlag : public ValueMakerSelection {
  public:
    ValueMakerFlexFlag(std::string text_for_0, std::string text_for_1, int bit_count);
};

// A list whose choices are added at run time.
class ValueMakerFlexSelection : public ValueMakerSelection {
  public:
    explicit ValueMakerFlexSelection(int bit_count) : ValueMakerSelection(bit_count) {}
    virtual void AddChoice(std::string text, std::uint8_t value) {
        SetChoice(value, std::move(text));
    }
};

using WordChoiceMap = std::map<std::uint16_t, std::string>;

// A 16-bit field with its own 16-bit choice map: 0xFFFF shows "N/D", 0xFFFE
// "Err". Its choices do not fit the 8-bit list that the edit dialogs offer,
// so CopyChoices answers false and the value is typed; the definition lines
// list the 16-bit choices.
class ValueMakerWordSelection : public ValueMakerSelection {
  public:
    using WordChoices = std::initializer_list<std::pair<std::uint16_t, const char*>>;

    explicit ValueMakerWordSelection(WordChoices choices = {});

    bool CopyChoices(ChoiceMap& choices) const override;
    bool IsTwoBit() const override { return false; }
    int BitCount() const override { return 16; }
    void WriteDefinition(DefinitionStream& out) const override;

  private:
    WordChoiceMap word_choices_;
};

// Model names by 16-bit product code.
class ValueMakerAddressClaim : public ValueMakerWordSelection {
  public:
    ValueMakerAddressClaim();
};

// Generator auto-start criterion types. Values without a choice name the
// number ("Prop Type 200"); the type is only shown, never set, so every text
// is refused.
class ValueMakerAGSCritType : public ValueMakerSelection {
  public:
    ValueMakerAGSCritType();
    std::string Format(std::span<const std::uint8_t> value) const override;
    bool Parse(std::string text, std::span<std::uint8_t> value) const override;
    const rvc::Field* field() const override { return nullptr; }
};

// The framework's list classes: each fixes its width and its choices.
#define QX_FRAMEWORK_SELECTIONS(X)               \
    X(ValueMakerMonth)                           \
    X(ValueMakerRevisionType)                    \
    X(ValueMakerDayOfWeek)                       \
    X(ValueMakerWirelessBatteryStatus)           \
    X(ValueMakerExtendRetract)                   \
    X(ValueMakerThermOpMode)                     \
    X(ValueMakerACPhase)                         \
    X(ValueMakerStackMode)                       \
    X(ValueMakerChargerState)                    \
    X(ValueMakerDCChargeState)                   \
    X(ValueMakerBatteryType)                     \
    X(ValueMakerForceCharge)                     \
    X(ValueMakerACOpMode)                        \
    X(ValueMakerACVoltageFault)                  \
    X(ValueMakerQualificationStatus)             \
    X(ValueMakerOpeningClosing)                  \
    X(ValueMakerMotorCommand)                    \
    X(ValueMakerLoadCommand)                     \
    X(ValueMakerDimmerCommand)                   \
    X(ValueMakerGenIndCommand)                   \
    X(ValueMakerChargeAlgorithm)                 \
    X(ValueMakerPreHeatStatus)                   \
    X(ValueMakerWaterHeaterCommand)              \
    X(ValueMakerEntryStepMode)                   \
    X(ValueMakerCANProtocol)                     \
    X(ValueMakerCANBitRate)                      \
    X(ValueMakerCANTermination)                  \
    X(ValueMakerReferFuelSource)                 \
    X(ValueMakerReferOpMode)                     \
    X(ValueMakerDCSourceFunction)                \
    X(ValueMakerDriverShutdown)                  \
    X(ValueMakerDriverTempWarning)               \
    X(ValueMakerDriverType)                      \
    X(ValueMakerDriverCommand)                   \
    X(ValueMakerNakCode)                         \
    X(ValueMakerWirelessConnectionType)          \
    X(ValueMakerWirelessPairingInitiatorStatus)  \
    X(ValueMakerWirelessPairingInitiatorCommand) \
    X(ValueMakerWirelessPairingResponderStatus)  \
    X(ValueMakerWirelessResponderLastCmd)        \
    X(ValueMakerWirelessPairingResponderCommand) \
    X(ValueMakerLoadDirection)                   \
    X(ValueMakerDeratingCause)                   \
    X(ValueMakerACCompressorSts)                 \
    X(ValueMakerACComponentMode)                 \
    X(ValueMakerACComponentState)                \
    X(ValueMakerExtremeUnderOver)                \
    X(ValueMakerAwningInputFctn)                 \
    X(ValueMakerRGBWColorFadeMode)               \
    X(ValueMakerRGBWColorChasingPattern)         \
    X(ValueMakerRGBWColorChasingDirection)       \
    X(ValueMakerRGBWFadeType)                    \
    X(ValueMakerRGBWOutputControlType)

#define QX_DECLARE_SELECTION(Name)            \
    class Name : public ValueMakerSelection { \
      public:                                 \
        Name();                               \
    };
QX_FRAMEWORK_SELECTIONS(QX_DECLARE_SELECTION)
#undef QX_DECLARE_SELECTION

}  // namespace qx::values
