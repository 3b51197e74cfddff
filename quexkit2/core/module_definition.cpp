#include "quexkit2/core/module_definition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>

#include "platform/text.h"
#include "platform/text_lines.h"
#include "quexkit2/core/definition_items.h"
#include "quexkit2/core/text_readers.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/values/selection_value_makers.h"
#include "toolkit/values/shared_value_makers.h"
#include "toolkit/values/value_text.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::quexkit2 {

using qx::platform::StrPrintf;

}  // namespace qx::quexkit2

namespace qx::quexkit2 {

namespace {

constexpr std::size_t kDataBytes = 8;
constexpr const char* kBlankComma = ", ";

constexpr const char* const kKeywords[] = {
    "SEND1",  "SEND5",  "CMD",  "KEY",           "SETCLOCK",      "SET",       "SETKEY", "REP",
    "SETSTR", "REPSTR", "INST", "ALL_ADDRESSES", "SOURCEADDRESS", "SETREBOOT", "DEBUG",  "TOGGLE"};

bool IsKeyword(std::string_view word) {
    return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

// The keyword of a line whose white space is blanks, or empty when its
// first word is none.
std::string KeywordOf(std::string& rest) {
    std::string word = NextToken(rest, " ");
    return IsKeyword(word) ? word : std::string();
}

bool HasKeyword(std::string line);

// The keywords whose lines hold quoted texts.
bool TakesQuotedTexts(std::string_view keyword) {
    for (const std::string_view quoted :
         {"CMD", "KEY", "SETCLOCK", "SET", "SETKEY", "REP", "SETSTR", "REPSTR", "INST"}) {
        if (keyword == quoted) {
            return true;
        }
    }
    return false;
}

// Editors put other white space where a blank was meant: TAB, vertical
// tab and form feed become blanks everywhere, a no-break space (A0, or
// the UTF-8 pair C2 A0) outside quoted texts, where a title may hold one.
void BlankWhiteSpace(std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\t' || c == '\v' || c == '\f' || (!quoted && c == 0xA0)) {
            line[i] = ' ';
        } else if (!quoted && c == 0xC2 && i + 1 < line.size() &&
                   static_cast<unsigned char>(line[i + 1]) == 0xA0) {
            line[i] = ' ';
            line[++i] = ' ';
        }
    }
}

bool HasKeyword(std::string line) {
    BlankWhiteSpace(line);
    return !KeywordOf(line).empty();
}

// Why a first word that is no keyword looks like one, or empty: a keyword
// in other letters ("set"), or one glued to what follows it ("SET8").
std::string LookalikeKeyword(std::string_view word) {
    std::string_view glued;
    for (const char* keyword : kKeywords) {
        const std::string_view k = keyword;
        if (qx::values::EqualsIgnoringCase(word, k)) {
            return "a keyword is written \"" + std::string(k) + "\"";
        }
        if (word.size() > k.size() && word.starts_with(k) && k.size() > glued.size() &&
            !qx::platform::IsAsciiLetter(word[k.size()]) && word[k.size()] != '_') {
            glued = k;
        }
    }
    return glued.empty() ? std::string()
                         : "a blank must follow the keyword \"" + std::string(glued) + "\"";
}

// A data byte of a frame or a matching rule that is negative or above FF
// would be cut into another byte.
std::string ByteRefusal(const std::string& word) {
    return "its data byte \"" + word + "\" is no byte (0 to FF)";
}

// A data byte word read whole: an optional sign and 0x, then hexadecimal
// digits and nothing else. An empty word is a byte left out (0).
bool IsWholeHex(std::string_view word) {
    rvc::NumberRules rules = rvc::kLeadingHex;
    rules.leadingBlanks = false;
    rules.restIgnored = false;
    rules.noDigitsReadZero = false;
    return word.empty() || rvc::ReadNumber(word, rules).value.has_value();
}

// A hexadecimal word with at least one digit (after its sign and 0x).
bool HasHexDigits(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        ++i;
    }
    if (i + 1 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
        i += 2;
    }
    return i < word.size() && qx::platform::HexDigitValue(word[i]) >= 0;
}

// A word written as a data byte: one or two hexadecimal digits.
bool IsHexByteWord(std::string_view word) {
    return !word.empty() && word.size() <= 2 && std::all_of(word.begin(), word.end(), [](char c) {
        return qx::platform::HexDigitValue(c) >= 0;
    });
}

bool InFrame(int index) {
    return index >= 0 && index < static_cast<int>(kDataBytes);
}

std::string Quoted(std::string& rest) {
    return TakeDelimited(rest, '"', '"');
}

// The byte count a text after its DGN word carries, reserve `k` for the
// value position that ends it; 0 when it is too short for any.
int ByteCount(std::size_t length, int k) {
    const long n = (static_cast<long>(length) - k + 1) / 3;
    return n > 0 ? static_cast<int>(n) : 0;
}

// A value's place in a frame: its data byte, its first bit, its width.
struct FieldAt {
    int byte;
    int bit;
    int width;
};

// What a value item is made of, once its line is read.
struct ItemParts {
    const std::string& title;
    FieldAt at;
    Specifier* specifier;
    Setter* setter;
    const ValueMaker* maker;
};

// The setters and items of the field widths, by the place they take.
template <class S>
std::unique_ptr<Setter> SetAtByte(const FieldAt& at, std::unique_ptr<PacketPlan> plan) {
    return std::make_unique<S>(at.byte, std::move(plan));
}
template <class S>
std::unique_ptr<Setter> SetAtBit(const FieldAt& at, std::unique_ptr<PacketPlan> plan) {
    return std::make_unique<S>(at.byte, at.bit, std::move(plan));
}
template <class S>
std::unique_ptr<Setter> SetAtBits(const FieldAt& at, std::unique_ptr<PacketPlan> plan) {
    return std::make_unique<S>(at.byte, at.bit, at.width, std::move(plan));
}
std::unique_ptr<Setter> SetText6(const FieldAt&, std::unique_ptr<PacketPlan> plan) {
    return std::make_unique<SetString6Char>(std::move(plan));
}
template <class D>
std::unique_ptr<Datum> ItemAtByte(const ItemParts& p) {
    return std::make_unique<D>(p.title, p.at.byte, p.specifier, p.setter, p.maker);
}
template <class D>
std::unique_ptr<Datum> ItemAtBit(const ItemParts& p) {
    return std::make_unique<D>(p.title, p.at.byte, p.at.bit, p.specifier, p.setter, p.maker);
}
template <class D>
std::unique_ptr<Datum> ItemAtBits(const ItemParts& p) {
    return std::make_unique<D>(p.title, p.at.byte, p.at.bit, p.at.width, p.specifier, p.setter,
                               p.maker);
}
std::unique_ptr<Datum> ItemText6(const ItemParts& p) {
    return std::make_unique<DatumString6Char>(p.title, p.specifier, p.setter, p.maker);
}

}  // namespace

// Reads one definition into a ModuleDefinition. A handler that meets a
// value it cannot use safely returns through Refuse, before anything of
// the line is made or placed.
class DefinitionLoader {
  public:
    explicit DefinitionLoader(ModuleDefinition& definition) : def_(definition) {
        target_ = Globals().target_record;
        if (target_ == nullptr) {
            def_.spare_target_ = std::make_unique<TargetRecord>(Globals().target_address);
            target_ = def_.spare_target_.get();
        }
    }

    void ReadLine(std::string line, int file_line);
    // A line refused whole (`why`): longer than
    // ModuleDefinition::kMaxLineLength, of which only
    // the start was kept.
    void RefuseLine(std::string start, int file_line, const std::string& why);
    void Finish();

  private:
    // ---- Pieces of a line ----
    struct Plan {
        std::unique_ptr<PacketPlan> plan;
        bool has_dgn = false;
    };

    // False (the line refused) for a word of four or more characters
    // without one hexadecimal digit: it would name DGN 0.
    bool ParseDefDgn(const std::string& word, DgnRef& out);
    bool ParsePlanText(int k, const std::string& text, Plan& out);
    bool ParseSpecText(const std::string& text, Specifier*& out);
    bool ParseValueMakerText(int bits, float scale, float offset, const std::string& text,
                             const ValueMaker*& out);
    // A source address word: readable, at most FF, and never the null
    // address FE; FF is the own address where `ff_is_own`, else refused.
    bool SourceWord(const std::string& word, bool ff_is_own, std::uint8_t& out);
    // A data byte: whole hexadecimal, at most FF, never a typo read as its
    // leading digits; an empty word (a byte left out) is 0.
    bool ByteWord(const std::string& word, std::uint8_t& out);
    // Eight blank-delimited bytes behind a DGN word (SEND1, SEND5, CMD).
    bool FixedPlan(const std::string& dgn_word, std::string& rest,
                   std::unique_ptr<PacketPlan>& out);

    // ---- Value items (SET, SETKEY, REP) ----
    // The texts after a value item's width and title.
    struct ValueFields {
        std::string format;
        std::string plan_text;
        std::string rule;
        std::string text_for_1;
        std::string text_for_0;
        float scale = 0;
        float offset = 0;
        std::string parent;
    };
    // What follows the title: a format, plan, rule, scale and offset; a
    // plan, rule and the texts for 1 and 0; or only a plan and a rule.
    enum class ValueTexts { kNumber, kFlag, kText };
    // Where the value lies in a frame: a field of bits within one byte,
    // whole bytes from one on, or nowhere of its own.
    enum class ValuePlace { kBits, kBytes, kNone };
    using MakerReader = bool (DefinitionLoader::*)(int width, const ValueFields& fields,
                                                   const ValueMaker*& out);
    // What a field width decides, one row per width (or run of widths).
    struct WidthRow {
        int low;
        int high;
        ValueTexts texts;
        ValuePlace place;
        int bytes;  // for ValuePlace::kBytes
        MakerReader maker;
        std::unique_ptr<Setter> (*setter)(const FieldAt& at, std::unique_ptr<PacketPlan> plan);
        std::unique_ptr<Datum> (*item)(const ItemParts& parts);
        bool key_stage;  // SETKEY puts it in the key stage
    };
    // The row of a width, or nullptr for a width no item has.
    static const WidthRow* FindWidth(long width);
    bool ReadValueFields(ValueTexts texts, std::string& rest, ValueFields& out);
    bool CheckValuePlace(const WidthRow& row, const FieldAt& at, const char* what);
    // The row's formatter: a selection ("#...") or a number format; a
    // number format over a word or a double word; the flag's two texts; six
    // characters. False when the line is refused.
    bool SelectionOrFormat(int width, const ValueFields& fields, const ValueMaker*& out);
    template <class Flex>
    bool NumberFormat(int width, const ValueFields& fields, const ValueMaker*& out);
    bool FlagTexts(int width, const ValueFields& fields, const ValueMaker*& out);
    bool SixCharacters(int width, const ValueFields& fields, const ValueMaker*& out);

    // ---- Keywords ----
    void Send(std::string& rest, int period_seconds);
    void Command(std::string& rest);
    void ValueItem(std::string& rest, DefinitionList list, bool key_stage);
    void TextItem(std::string& rest, DefinitionList list);
    void Instance(std::string& rest);
    void AllAddresses();
    void SourceAddress(std::string& rest);
    void SetReboot(std::string& rest);

    // ---- Checks and placement ----
    bool Refuse(std::string reason);
    // Logs what the line does that its author may not expect; it stays.
    void Note(std::string note);
    bool CheckPosition(int index, int width_bytes, const char* what);
    bool CheckBits(int index, int bit, int bits, const char* what);
    // False when the item is dropped.
    bool Place(Datum* item, DefinitionList list, const std::string& parent);
    // Notes a setting whose title a clone file cannot carry, or shares
    // with an earlier setting.
    void NoteCloneTitle(const std::string& title);
    void AddRow(Datum* item, DefinitionList list);
    void Receive(Datum* item);

    template <typename T, typename... Args>
    T* MakeItem(Args&&... args) {
        auto item = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = item.get();
        def_.items_.push_back(std::move(item));
        return raw;
    }
    Datum* KeepItem(std::unique_ptr<Datum> item) {
        Datum* raw = item.get();
        def_.items_.push_back(std::move(item));
        return raw;
    }
    Setter* KeepSetter(std::unique_ptr<Setter> setter) {
        Setter* raw = setter.get();
        def_.setters_.push_back(std::move(setter));
        return raw;
    }
    Specifier* KeepSpecifier(std::unique_ptr<Specifier> specifier) {
        Specifier* raw = specifier.get();
        def_.specifiers_.push_back(std::move(specifier));
        return raw;
    }
    const ValueMaker* KeepMaker(std::unique_ptr<ValueMaker> maker) {
        const ValueMaker* raw = maker.get();
        def_.value_makers_.push_back(std::move(maker));
        return raw;
    }

    ModuleDefinition& def_;
    TargetRecord* target_;
    int file_line_ = 0;
    int number_ = 0;  // of the recognised line being read
    // The file line of each setting's title, for the clone files.
    std::map<std::string, int> clone_titles_;
    // Every item that takes frames, in file order.
    std::vector<Datum*> receivers_;
};

// ---- Pieces of a line ----

bool DefinitionLoader::ParseDefDgn(const std::string& word, DgnRef& out) {
    out = nullptr;
    if (word == "0EF##" || word == "EF##") {
        out = &target_->dgn_0ef;  // follows the target, ALL_ADDRESSES included
        return true;
    }
    if (word.size() < 4) {
        return true;
    }
    if (!HasHexDigits(word)) {
        return Refuse("its DGN \"" + word + "\" is no hexadecimal number");
    }
    const std::optional<std::uint32_t> dgn = ParseDefHex(word, mailslot::kMaxTransmitDgn);
    if (!dgn) {
        // The hub would refuse every frame on it, and no frame carries it.
        return Refuse("its DGN \"" + word + "\" is above 3FFFF");
    }
    def_.dgn_cells_.push_back(*dgn);
    out = &def_.dgn_cells_.back();
    return true;
}

bool DefinitionLoader::ParsePlanText(int k, const std::string& text, Plan& out) {
    std::vector<ByteRef> cells(kDataBytes, nullptr);
    if (text.size() < 4) {
        out.plan = std::make_unique<PacketPlan>(nullptr, std::move(cells));
        out.has_dgn = false;
        return true;
    }
    std::string rest = text;
    DgnRef dgn = nullptr;
    if (!ParseDefDgn(NextToken(rest, " "), dgn)) {
        return false;
    }
    const int count = ByteCount(rest.size(), k);
    if (count > static_cast<int>(kDataBytes)) {
        return Refuse(StrPrintf("its frame plan holds %d data bytes, more than eight", count));
    }
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (!ByteWord(NextToken(rest, " "), byte)) {
            return false;
        }
        cells[static_cast<std::size_t>(i)] = Fixed(byte);
    }
    out.plan = std::make_unique<PacketPlan>(dgn, std::move(cells));
    out.has_dgn = dgn != nullptr;
    return true;
}

bool DefinitionLoader::ParseSpecText(const std::string& text, Specifier*& out) {
    std::string rest = text;
    const std::string rule = NextToken(rest, " ");
    if (rule.size() < 4) {
        out = KeepSpecifier(std::make_unique<SpecNever>());
        return true;
    }
    const std::size_t colon = rule.find(':');
    std::string bytes = colon == std::string::npos ? std::string() : rule.substr(colon);
    const int count = ByteCount(bytes.size(), 0);
    if (count > static_cast<int>(kDataBytes)) {
        return Refuse(StrPrintf("its matching rule holds %d data bytes, more than eight", count));
    }
    std::vector<ByteRef> cells;
    for (int i = 0; i < count; ++i) {
        std::uint8_t b = 0;
        if (!ByteWord(NextToken(bytes, ":"), b)) {
            return false;
        }
        // 0xFF: any value
        cells.push_back(b == 0xFF ? nullptr : Fixed(b));
    }
    DgnRef dgn = nullptr;
    if (!ParseDefDgn(rule.substr(0, colon), dgn)) {
        return false;
    }
    out = KeepSpecifier(
        std::make_unique<SpecByPlan>(target_, std::make_unique<PacketPlan>(dgn, std::move(cells))));
    return true;
}

bool DefinitionLoader::ParseValueMakerText(int bits, float scale, float offset,
                                           const std::string& text, const ValueMaker*& out) {
    out = nullptr;  // the shared plain formatter
    if (text.empty()) {
        return true;
    }
    if (text[0] == '#') {
        if (text.size() > ModuleDefinition::kMaxSelectionLength) {
            return Refuse(StrPrintf("its selection text of %zu characters is longer than %zu",
                                    text.size(), ModuleDefinition::kMaxSelectionLength));
        }
        std::unique_ptr<ValueMakerFlexSelection> selection;
        if (bits == 1) {
            selection = std::make_unique<ValueMakerBitSelection>();
        } else {
            selection = std::make_unique<ValueMakerFlexSelection>(bits);
        }
        // Entries are cut from the front while more than three characters
        // remain; read by position, so each character is looked at once.
        // A number the field cannot hold would stand for another raw value
        // (its low bits), so the row would show and write the wrong choice.
        const long largest = (1L << bits) - 1;
        std::map<long, std::string> given;
        std::string_view rest = text;
        while (rest.size() > 3) {
            const std::size_t start = rest.find_first_not_of('#');
            const std::string_view from =
                start == std::string_view::npos ? std::string_view() : rest.substr(start);
            const std::string_view entry = from.substr(0, from.find('#'));
            rest = from.substr(entry.size());
            const std::size_t equals = entry.find('=');
            const std::string shown =
                equals == std::string::npos ? std::string() : std::string(entry.substr(equals + 1));
            const std::optional<long> number = ParseDefWholeNumber(entry.substr(0, equals));
            if (!number) {
                return Refuse("its selection entry \"#" + std::string(entry) +
                              "\" does not begin with a number");
            }
            if (*number < 0 || *number > largest) {
                return Refuse(StrPrintf(
                    "its selection entry \"#%s\" is for %ld, outside the 0 to %ld of its %d-bit "
                    "field",
                    std::string(entry).c_str(), *number, largest, bits));
            }
            if (const auto [earlier, first] = given.emplace(*number, shown); !first) {
                Note(
                    StrPrintf("its selection gives %ld twice (\"%s\" and \"%s\"); \"%s\" is "
                              "shown",
                              *number, earlier->second.c_str(), shown.c_str(), shown.c_str()));
                earlier->second = shown;
            }
            selection->AddChoice(shown, static_cast<std::uint8_t>(*number));
        }
        out = KeepMaker(std::move(selection));
        return true;
    }
    try {
        out = KeepMaker(std::make_unique<ValueMakerDefinition<ValueMakerFlexByte>>(
            text, bits, SinglePrecision(scale), SinglePrecision(offset)));
    } catch (const std::invalid_argument&) {
        return Refuse("its value format \"" + text +
                      "\" does not hold exactly one real-number conversion");
    }
    return true;
}

bool DefinitionLoader::FixedPlan(const std::string& dgn_word, std::string& rest,
                                 std::unique_ptr<PacketPlan>& out) {
    if (dgn_word.size() < 4) {
        return Refuse("its DGN \"" + dgn_word + "\" is shorter than four characters");
    }
    DgnRef dgn = nullptr;
    if (!ParseDefDgn(dgn_word, dgn)) {
        return false;
    }
    std::vector<ByteRef> cells;
    for (std::size_t i = 0; i < kDataBytes; ++i) {
        std::uint8_t byte = 0;
        if (!ByteWord(NextToken(rest, " "), byte)) {
            return false;
        }
        cells.push_back(Fixed(byte));
    }
    // A frame carries eight: further bytes would be dropped without a
    // word. Other words after them (a remark) are ignored as before.
    std::size_t count = kDataBytes;
    while (IsHexByteWord(NextToken(rest, " "))) {
        ++count;
    }
    if (count > kDataBytes) {
        return Refuse(StrPrintf("its frame holds %zu data bytes, more than eight", count));
    }
    out = std::make_unique<PacketPlan>(dgn, std::move(cells));
    return true;
}

// ---- Lines ----

void DefinitionLoader::ReadLine(std::string line, int file_line) {
    BlankWhiteSpace(line);
    std::string rest = std::move(line);
    const std::string keyword = NextToken(rest, " ");
    file_line_ = file_line;
    if (!IsKeyword(keyword)) {
        // Comments, blank lines, anything else. A comment begins with a
        // mark of its own (";", "#", "//"); a first word of letters was
        // meant as a keyword, and is named, or the line would vanish
        // without a word.
        if (const std::string why = LookalikeKeyword(keyword); !why.empty()) {
            Note("its first word \"" + keyword + "\" is no keyword, so the line is skipped (" +
                 why + ")");
        } else if (!keyword.empty() && qx::platform::IsAsciiLetter(keyword[0])) {
            Note("its first word \"" + keyword + "\" is no keyword, so the line is skipped");
        }
        return;
    }
    number_ = ++def_.recognised_lines_;
    // A quoted text cannot hold a quote: an odd count is a text left open,
    // which would take every later word of the line with it.
    if (TakesQuotedTexts(keyword) && std::count(rest.begin(), rest.end(), '"') % 2 != 0) {
        const std::string open = TrimBlanks(rest.substr(rest.rfind('"') + 1));
        Refuse("its quoted text \"" + open.substr(0, 40) + (open.size() > 40 ? "..." : "") +
               "\" has no closing quote");
        return;
    }
    if (keyword == "SEND1" || keyword == "SEND5") {
        Send(rest, keyword == "SEND1" ? 1 : 5);
    } else if (keyword == "CMD") {
        Command(rest);
    } else if (keyword == "KEY") {
        AddRow(MakeItem<Datum>(TrimBlanks(Quoted(rest))), DefinitionList::kReport);
    } else if (keyword == "SETCLOCK") {
        AddRow(MakeItem<DatumSenderSynchronizeClock>(Quoted(rest)), DefinitionList::kSettings);
    } else if (keyword == "SET" || keyword == "SETKEY") {
        ValueItem(rest, DefinitionList::kSettings, keyword == "SETKEY");
    } else if (keyword == "REP") {
        ValueItem(rest, DefinitionList::kReport, false);
    } else if (keyword == "SETSTR") {
        TextItem(rest, DefinitionList::kSettings);
    } else if (keyword == "REPSTR") {
        TextItem(rest, DefinitionList::kReport);
    } else if (keyword == "INST") {
        Instance(rest);
    } else if (keyword == "ALL_ADDRESSES") {
        AllAddresses();
    } else if (keyword == "SOURCEADDRESS") {
        SourceAddress(rest);
    } else if (keyword == "SETREBOOT") {
        SetReboot(rest);
    }
    // DEBUG and TOGGLE are only counted.
}

void DefinitionLoader::Send(std::string& rest, int period_seconds) {
    std::uint8_t source = 0;
    if (!SourceWord(NextToken(rest, kBlankComma), true, source)) {
        return;
    }
    const std::string dgn_word = NextToken(rest, kBlankComma);
    std::unique_ptr<PacketPlan> plan;
    if (!FixedPlan(dgn_word, rest, plan)) {
        return;
    }
    auto* sender = MakeItem<DatumSender>(std::to_string(number_), std::move(plan), source);
    def_.periodic_.push_back({sender, period_seconds});
    if (MessageSender* scheduler = Globals().message_sender) {
        if (period_seconds == 1) {
            scheduler->Every40(sender);
        } else {
            scheduler->Every200(sender);
        }
    }
}

void DefinitionLoader::Command(std::string& rest) {
    const std::string title = TrimBlanks(Quoted(rest));
    const std::string dgn_word = NextToken(rest, kBlankComma);
    std::unique_ptr<PacketPlan> plan;
    if (!FixedPlan(dgn_word, rest, plan)) {
        return;
    }
    // Values above every RV-C DGN only choose the list of a heading.
    const std::uint32_t dgn = plan->GetDGN();
    if (dgn > 0x2FFFF) {
        AddRow(MakeItem<DatumHeading>(title), DefinitionList::kReport);
    } else if (dgn >= 0x20000) {
        AddRow(MakeItem<DatumHeading>(title), DefinitionList::kSettings);
    } else {
        AddRow(MakeItem<DatumSender>(title, std::move(plan), std::uint8_t{0xFF}),
               DefinitionList::kSettings);
    }
}

const DefinitionLoader::WidthRow* DefinitionLoader::FindWidth(long width) {
    using Loader = DefinitionLoader;
    // Widths; texts read; place and its bytes; formatter; setter; item;
    // whether SETKEY stages it.
    static const WidthRow kRows[] = {
        // A bit: a number, or a selection of two.
        {1, 1, ValueTexts::kNumber, ValuePlace::kBits, 0, &Loader::SelectionOrFormat,
         &SetAtBits<SetBits>, &ItemAtBit<DatumBit>, true},
        // A flag: two bits, shown as one of the line's two texts.
        {2, 2, ValueTexts::kFlag, ValuePlace::kBits, 0, &Loader::FlagTexts, &SetAtBit<SetFlag>,
         &ItemAtBit<DatumFlag>, true},
        {3, 7, ValueTexts::kNumber, ValuePlace::kBits, 0, &Loader::SelectionOrFormat,
         &SetAtBits<SetBits>, &ItemAtBits<DatumBits>, true},
        {8, 8, ValueTexts::kNumber, ValuePlace::kBytes, 1, &Loader::SelectionOrFormat,
         &SetAtByte<SetByte>, &ItemAtByte<DatumByte>, true},
        // A word and a double word take a number format, never a selection.
        {16, 16, ValueTexts::kNumber, ValuePlace::kBytes, 2,
         &Loader::NumberFormat<ValueMakerFlexWord>, &SetAtByte<SetWord>, &ItemAtByte<DatumWord>,
         false},
        {32, 32, ValueTexts::kNumber, ValuePlace::kBytes, 4,
         &Loader::NumberFormat<ValueMakerFlexUint>, &SetAtByte<SetUint>, &ItemAtByte<DatumUint>,
         false},
        // Six characters over several frames: no place of their own.
        {48, 48, ValueTexts::kText, ValuePlace::kNone, 0, &Loader::SixCharacters, &SetText6,
         &ItemText6, false},
    };
    for (const WidthRow& row : kRows) {
        if (width >= row.low && width <= row.high) {
            return &row;
        }
    }
    return nullptr;
}

bool DefinitionLoader::ReadValueFields(ValueTexts texts, std::string& rest, ValueFields& out) {
    switch (texts) {
        case ValueTexts::kFlag:
            out.plan_text = Quoted(rest);
            out.rule = Quoted(rest);
            out.text_for_1 = TrimBlanks(Quoted(rest));
            out.text_for_0 = TrimBlanks(Quoted(rest));
            break;
        case ValueTexts::kText:
            out.plan_text = Quoted(rest);
            out.rule = Quoted(rest);
            return true;  // a text has no parent
        case ValueTexts::kNumber: {
            out.format = Quoted(rest);
            out.plan_text = Quoted(rest);
            out.rule = Quoted(rest);
            const std::string scale_word = NextToken(rest, kBlankComma);
            const std::string offset_word = NextToken(rest, kBlankComma);
            out.scale = ParseDefFloat(scale_word);
            out.offset = ParseDefFloat(offset_word);
            // Past the range of a single-precision real a number is infinite,
            // and every typed value would be written as raw 0.
            if (!std::isfinite(out.scale)) {
                return Refuse("its scale \"" + scale_word + "\" is no finite number");
            }
            if (!std::isfinite(out.offset)) {
                return Refuse("its offset \"" + offset_word + "\" is no finite number");
            }
            break;
        }
    }
    out.parent = TrimBlanks(Quoted(rest));
    return true;
}

bool DefinitionLoader::CheckValuePlace(const WidthRow& row, const FieldAt& at, const char* what) {
    switch (row.place) {
        case ValuePlace::kBits:
            return CheckBits(at.byte, at.bit, at.width, what);
        case ValuePlace::kBytes:
            return CheckPosition(at.byte, row.bytes, what);
        case ValuePlace::kNone:
            break;
    }
    return true;
}

bool DefinitionLoader::SelectionOrFormat(int width, const ValueFields& fields,
                                         const ValueMaker*& out) {
    return ParseValueMakerText(width, fields.scale, fields.offset, fields.format, out);
}

template <class Flex>
bool DefinitionLoader::NumberFormat(int, const ValueFields& fields, const ValueMaker*& out) {
    out = nullptr;  // shows nothing and takes nothing, as an empty format did
    if (fields.format.empty()) {
        return true;
    }
    try {
        out = KeepMaker(std::make_unique<ValueMakerDefinition<Flex>>(
            fields.format, SinglePrecision(fields.scale), SinglePrecision(fields.offset)));
    } catch (const std::invalid_argument&) {
        return Refuse("its value format \"" + fields.format +
                      "\" does not hold exactly one real-number conversion");
    }
    return true;
}

bool DefinitionLoader::FlagTexts(int, const ValueFields& fields, const ValueMaker*& out) {
    out = KeepMaker(std::make_unique<ValueMakerFlexFlag>(fields.text_for_0, fields.text_for_1, 2));
    return true;
}

bool DefinitionLoader::SixCharacters(int, const ValueFields&, const ValueMaker*& out) {
    out = Globals().value_makers != nullptr ? Globals().value_makers->VmString6Char : nullptr;
    return true;
}

void DefinitionLoader::ValueItem(std::string& rest, DefinitionList list, bool key_stage) {
    const std::string width_word = NextToken(rest, kBlankComma);
    const std::string title = TrimBlanks(Quoted(rest));
    // Read whole: "264" or "-248" kept as a byte would read as width 8.
    const std::optional<long> number = ParseDefWholeNumber(width_word);
    const WidthRow* row = number ? FindWidth(*number) : nullptr;
    if (row == nullptr) {
        Refuse(number ? "width " + TrimBlanks(width_word) + " is none of 1 to 8, 16, 32 and 48"
                      : "its width \"" + width_word + "\" is no whole number");
        return;
    }
    const int width = static_cast<int>(*number);
    ValueFields fields;
    if (!ReadValueFields(row->texts, rest, fields)) {
        return;
    }
    const std::string& plan_text = fields.plan_text;

    // Where the value lies, received and written; every place must lie in
    // the eight data bytes.
    const FieldAt rx{BracketDigit1(fields.rule), BracketDigit2(fields.rule), width};
    if (!CheckValuePlace(*row, rx, "received value")) {
        return;
    }
    const bool bits = row->place == ValuePlace::kBits;
    const bool writes = list == DefinitionList::kSettings && !plan_text.empty();
    const FieldAt set{bits ? ThirdFromEndDigitIndex(plan_text) : LastDigitIndex(plan_text),
                      LastDigitIndex(plan_text), width};
    if (writes && !CheckValuePlace(*row, set, "written value")) {
        return;
    }

    Plan plan;
    if (writes) {
        if (!ParsePlanText(bits ? 4 : 2, plan_text, plan)) {
            return;
        }
        if (!plan.has_dgn) {
            return (void)Refuse("its frame plan \"" + plan_text + "\" names no DGN");
        }
    }
    Specifier* specifier = nullptr;
    if (!ParseSpecText(fields.rule, specifier)) {
        return;
    }
    const ValueMaker* maker = nullptr;
    if (!(this->*row->maker)(width, fields, maker)) {
        return;
    }
    const std::string& format = fields.format;
    if (fields.scale == 0 && !format.empty() && format[0] != '#' && HasConversion(format)) {
        Note("its scale is missing or 0, so the row shows only its offset and takes no value");
    }

    Setter* setter = nullptr;  // the shared default: read-only
    if (writes) {
        setter = KeepSetter(row->setter(set, std::move(plan.plan)));
    }
    Datum* item = KeepItem(row->item({title, rx, specifier, setter, maker}));
    if (key_stage && row->key_stage) {
        item->SetStage(1);
    }
    if (Place(item, list, fields.parent) && setter != nullptr) {
        NoteCloneTitle(title);
    }
}

void DefinitionLoader::TextItem(std::string& rest, DefinitionList list) {
    const std::uint8_t count = ParseDefByte(NextToken(rest, kBlankComma));
    const std::string title = TrimBlanks(Quoted(rest));
    const std::string plan_text = Quoted(rest);
    const std::string rule = Quoted(rest);
    const auto colons = std::count(rule.begin(), rule.end(), ':');
    if (colons != 1 && colons != 2) {
        return (void)Refuse("its matching rule must hold one or two ':'");
    }
    Setter* setter = nullptr;
    if (list == DefinitionList::kSettings && !plan_text.empty()) {
        Plan plan;
        if (!ParsePlanText(0, plan_text, plan)) {
            return;
        }
        if (!plan.has_dgn) {
            return (void)Refuse("its frame plan \"" + plan_text + "\" names no DGN");
        }
        setter = KeepSetter(std::make_unique<SetString36Char>(std::move(plan.plan)));
    }
    Specifier* specifier = nullptr;
    if (!ParseSpecText(rule, specifier)) {
        return;
    }
    // One ':' puts the header in data byte 2 and six characters after it;
    // two put it in data byte 3 and five after it.
    const int layout = colons == 2 ? 1 : 0;
    Datum* item = MakeItem<DatumString36Char>(title, count, layout, specifier, setter);
    Receive(item);
    AddRow(item, list);
    if (setter != nullptr) {
        NoteCloneTitle(title);
    }
}

void DefinitionLoader::Instance(std::string& rest) {
    const std::string name = TrimBlanks(Quoted(rest));
    const std::string rule = Quoted(rest);
    const int rx_byte = BracketDigit1(rule);
    if (!CheckPosition(rx_byte, 1, "instance byte")) {
        return;
    }
    Specifier* specifier = nullptr;
    if (!ParseSpecText(rule, specifier)) {
        return;
    }
    const ValueMaker* hex =
        Globals().value_makers != nullptr ? Globals().value_makers->VmHexByte : nullptr;
    auto* instance = MakeItem<DatumByte>(name + "_inst", rx_byte, specifier, nullptr, hex);
    const ByteRef live = instance->GetValueBuffer().data();
    bool linked = false;
    for (DefinitionList list : {DefinitionList::kSettings, DefinitionList::kReport}) {
        Datum* row = def_.FindItem(list, name);
        if (row == nullptr) {
            continue;
        }
        // The shared default setter belongs to every read-only row: it is
        // never sent, and must not carry one row's instance.
        if (row->setter() != Globals().default_setter) {
            row->setter()->AddBytePointer(live, true);
            // Never sent with a forgotten instance: 0xFF would address
            // every instance of the DGN.
            row->setter()->TakeByteFrom(&instance->state(), "the instance of " + name);
        }
        row->specifier()->AddBytePointer(live, true);
        linked = true;
    }
    if (!linked) {
        Refuse("its name \"" + name + "\" names no earlier row");
        return;
    }
    Receive(instance);
    def_.instance_items_.push_back(instance);
}

void DefinitionLoader::AllAddresses() {
    // The file's author addresses every node on purpose, so a program
    // started with no target selected may send to them all.
    SetBroadcastAllowed(Globals(), true);
    target_->address = 0xFF;
    target_->dgn_0ef = 0x0EFFF;
    target_->dgn_17f = 0x17FFF;
    target_->dgn_17e = 0x17EFF;
    target_->dgn_17d = 0x17DFF;
    target_->dgn_17c = 0x17CFF;
    target_->dgn_17b = 0x17BFF;
    target_->dgn_0ea = 0x0EAFF;
}

void DefinitionLoader::RefuseLine(std::string start, int file_line, const std::string& why) {
    BlankWhiteSpace(start);
    std::string first = start;
    if (KeywordOf(first).empty()) {
        // A comment may be as long as it likes: it is read as one.
        ReadLine(std::move(start), file_line);
        return;
    }
    file_line_ = file_line;
    // Counted as a line of its keyword would be, so later senders keep
    // their titles.
    number_ = ++def_.recognised_lines_;
    Refuse(why);
}

void DefinitionLoader::SourceAddress(std::string& rest) {
    std::uint8_t address = 0;
    if (SourceWord(NextToken(rest, " "), false, address)) {
        Globals().own_address = address;
    }
}

bool DefinitionLoader::SourceWord(const std::string& word, bool ff_is_own, std::uint8_t& out) {
    if (!HasHexDigits(word)) {
        return Refuse("its source address \"" + word + "\" is no hexadecimal number");
    }
    // A frame goes out from this address: the null and the global address
    // belong to no node that may send, and a number past FF to none at all
    // (its low byte would be some other node's address).
    const std::optional<std::uint32_t> address = ParseDefHex(word, 0xFF);
    if (!address) {
        return Refuse("its source address \"" + word + "\" is above FF");
    }
    if (*address == 0xFE || (*address == 0xFF && !ff_is_own)) {
        return Refuse(StrPrintf("its source address %02X is no node's address", *address));
    }
    out = static_cast<std::uint8_t>(*address);
    return true;
}

bool DefinitionLoader::ByteWord(const std::string& word, std::uint8_t& out) {
    const std::optional<std::uint32_t> byte = ParseDefHex(word, 0xFF);
    if (!byte) {
        return Refuse(ByteRefusal(word));
    }
    if (!IsWholeHex(word)) {
        return Refuse("its data byte \"" + word + "\" is no hexadecimal number");
    }
    out = static_cast<std::uint8_t>(*byte);
    return true;
}

void DefinitionLoader::SetReboot(std::string& rest) {
    const std::string word = NextToken(rest, " ");
    static const char* const kModes[] = {"REBOOT_NONE", "REBOOT_AT_EACH_STAGE",
                                         "REBOOT_AT_COMPLETION", "REBOOT_BOTH"};
    for (int mode = 0; mode < 4; ++mode) {
        if (word.find(kModes[mode]) != std::string::npos) {
            def_.reboot_mode_ = mode;
            return;
        }
    }
    Refuse("its reboot mode \"" + word +
           "\" is none of REBOOT_NONE, REBOOT_AT_EACH_STAGE, REBOOT_AT_COMPLETION and "
           "REBOOT_BOTH");
}

// ---- Checks and placement ----

bool DefinitionLoader::Refuse(std::string reason) {
    Globals().Log(StrPrintf("Definition line %d refused: ", file_line_) + reason + ".");
    def_.refused_.push_back({file_line_, std::move(reason)});
    return false;
}

void DefinitionLoader::Note(std::string note) {
    Globals().Log(StrPrintf("Definition line %d: ", file_line_) + note + ".");
    def_.notes_.push_back({file_line_, std::move(note)});
}

bool DefinitionLoader::CheckPosition(int index, int width_bytes, const char* what) {
    if (!InFrame(index)) {
        return Refuse(StrPrintf("its %s lies outside data bytes 1 to 8", what));
    }
    if (index + width_bytes > static_cast<int>(kDataBytes)) {
        return Refuse(StrPrintf("its %s of %d bytes from data byte %d runs past data byte 8", what,
                                width_bytes, index + 1));
    }
    return true;
}

bool DefinitionLoader::CheckBits(int index, int bit, int bits, const char* what) {
    if (!InFrame(index)) {
        return Refuse(StrPrintf("its %s lies outside data bytes 1 to 8", what));
    }
    if (!InFrame(bit) || bit + bits > 8) {
        return Refuse(StrPrintf("its %s of %d bits from bit %d does not fit in its byte", what,
                                bits, bit + 1));
    }
    return true;
}

bool DefinitionLoader::Place(Datum* item, DefinitionList list, const std::string& parent) {
    if (parent.empty()) {
        Receive(item);
        AddRow(item, list);
        return true;
    }
    if (Datum* row = def_.FindItem(list, parent)) {
        Receive(item);
        row->AddChildAlways(item);
        return true;
    }
    // The item is dropped (it stays owned, and receives nothing).
    return Refuse("its parent \"" + parent + "\" names no earlier row of its list");
}

void DefinitionLoader::NoteCloneTitle(const std::string& title) {
    // A QCF line is ":SET title=value", an SCP line "SET [title] TO <value>".
    if (title.find('=') != std::string::npos) {
        Note("its title \"" + title +
             "\" holds \"=\", so QCF clone files cannot carry the setting");
    }
    if (title.find(']') != std::string::npos) {
        Note("its title \"" + title +
             "\" holds \"]\", so SCP clone files cannot carry the setting");
    }
    const auto [earlier, first] = clone_titles_.emplace(title, file_line_);
    if (!first) {
        Note(
            StrPrintf("its title \"%s\" is the title of line %d too, so a clone file carries one "
                      "value for both settings",
                      title.c_str(), earlier->second));
    }
}

void DefinitionLoader::AddRow(Datum* item, DefinitionList list) {
    (list == DefinitionList::kSettings ? def_.settings_rows_ : def_.report_rows_).push_back(item);
}

void DefinitionLoader::Receive(Datum* item) {
    if (QXMasterParser* master = Globals().master_parser) {
        master->AddReceiver(item);
    }
    receivers_.push_back(item);
    if (dynamic_cast<const SpecNever*>(item->specifier()) == nullptr) {
        def_.listens_ = true;
    }
}

void DefinitionLoader::Finish() {
    // A value the file's periodic frames ask for comes again and again:
    // when the target goes quiet it is forgotten even if it came once.
    for (Datum* item : receivers_) {
        for (const PeriodicSender& periodic : def_.periodic_) {
            if (AsksFor(*periodic.sender->setter()->GetPlan(), target_->address,
                        item->specifier()->GetDGN())) {
                item->SetPolled();
                break;
            }
        }
    }
    if (!def_.has_rows()) {
        Globals().Log(ModuleDefinition::kNoRowLine);
    }
    Globals().Log(def_.SummaryLine());
}

// ---- ModuleDefinition ----

Datum* ModuleDefinition::FindItem(DefinitionList list, const std::string& title) const {
    for (Datum* row : rows(list)) {
        if (row->GetTitle() == title) {
            return row;
        }
    }
    return nullptr;
}

std::string ModuleDefinition::SummaryLine() const {
    const std::uint8_t own = Globals().own_address;
    const TargetRecord* target =
        spare_target_ != nullptr ? spare_target_.get() : Globals().target_record;
    std::string line = StrPrintf("Definition: frames go out from address %02X", own);
    if (target != nullptr && target->address != 0xFF) {
        line += StrPrintf(" to target %02X", target->address);
    } else if (NoTargetRuleHolds(Globals())) {
        // Started with no device selected, and the file did not ask for
        // every node: nothing addressed goes out.
        line += std::string(" to no node (") + kNoTargetStatus +
                ": frames addressed to the target are not sent)";
    } else if (target != nullptr) {
        line += " to all addresses";
    }
    line += "; periodic frames:";
    if (periodic_.empty()) {
        line += " none";
    }
    // One line for the log, however many senders a file has.
    constexpr std::size_t kListed = 20;
    for (std::size_t i = 0; i < periodic_.size() && i < kListed; ++i) {
        const DatumSender* sender = periodic_[i].sender;
        const PacketPlan* plan = sender->setter()->GetPlan();
        line += StrPrintf("%s %s every %d s: %05X", i == 0 ? "" : ",", sender->raw_title().c_str(),
                          periodic_[i].period_seconds, plan->GetDGN());
        for (ByteRef b : plan->bytes()) {
            line += StrPrintf(" %02X", b != nullptr ? *b : 0xFF);
        }
        line += StrPrintf(" from %02X", sender->source() == 0xFF ? own : sender->source());
    }
    if (periodic_.size() > kListed) {
        line += StrPrintf(" and %zu more", periodic_.size() - kListed);
    }
    return line + ".";
}

namespace {

enum class LoadEnd { kComplete, kTooLarge, kStopped, kNotText };

// Loads what `read` gives: it fills a buffer and answers how many bytes it
// put there, 0 at the end. The whole file is read first, so a file that is
// no text builds nothing. Ends early, building nothing, past
// kMaxFileBytes or once `stop` answers true.
template <class Read>
LoadEnd LoadChunks(ModuleDefinition& definition, const StopRequested& stop, Read read,
                   std::string& why) {
    const auto stopped = [&] { return stop && stop(); };
    std::string bytes;
    std::vector<char> buffer(65536);
    for (std::size_t n; (n = read(buffer.data(), buffer.size())) > 0;) {
        if (stopped()) {
            return LoadEnd::kStopped;
        }
        if (bytes.size() + n > ModuleDefinition::kMaxFileBytes) {
            return LoadEnd::kTooLarge;
        }
        bytes.append(buffer.data(), n);
    }
    if (stopped()) {
        return LoadEnd::kStopped;
    }
    why = qx::platform::NotEightBitText(bytes);
    if (!why.empty()) {
        return LoadEnd::kNotText;
    }
    const bool utf8 = qx::platform::IsUtf8Text(bytes);
    auto lock = LockModel();
    DefinitionLoader loader(definition);
    // At most kMaxLineLength characters of a line are kept: however long
    // a line is, it costs its length once.
    qx::platform::LineSplitter lines(
        [&](qx::platform::TextLine&& line) {
            qx::platform::DecodeLine(line, utf8);
            if (line.too_long) {
                loader.RefuseLine(std::move(line.text), line.number,
                                  StrPrintf("it is longer than %zu characters",
                                            ModuleDefinition::kMaxLineLength));
            } else if (line.lost != 0 && HasKeyword(line.text)) {
                // A comment may hold any character; a keyword's line is
                // not read with a character it does not hold.
                const std::string note = line.LostNote();
                loader.RefuseLine(std::move(line.text), line.number,
                                  "it " + note.substr(note.find("holds")));
            } else {
                loader.ReadLine(std::move(line.text), line.number);
            }
        },
        ModuleDefinition::kMaxLineLength);
    lines.Feed(bytes);
    lines.End();
    loader.Finish();
    return LoadEnd::kComplete;
}

// Logs why a load ended early, and keeps it as the definition's refusal;
// true when it did not.
bool Completed(LoadEnd end, const std::string& name, const std::string& why,
               ModuleDefinition& definition) {
    std::string line;
    if (end == LoadEnd::kTooLarge) {
        line = StrPrintf("%s was not loaded: it holds more than %llu bytes.", name.c_str(),
                         static_cast<unsigned long long>(ModuleDefinition::kMaxFileBytes));
    } else if (end == LoadEnd::kNotText) {
        line = name + " refused: " + why + ".";
    } else if (end == LoadEnd::kStopped) {
        Globals().Log(name + " was not loaded: the program is stopping.");
    }
    if (!line.empty()) {
        Globals().Log(line);
        definition.SetRefusal(line);
    }
    return end == LoadEnd::kComplete;
}

}  // namespace

bool LoadModuleDefinition(std::istream& in, ModuleDefinition& definition,
                          const StopRequested& stop) {
    std::string why;
    const LoadEnd end = LoadChunks(
        definition, stop,
        [&](char* buffer, std::size_t size) {
            in.read(buffer, static_cast<std::streamsize>(size));
            return static_cast<std::size_t>(in.gcount());
        },
        why);
    return Completed(end, "The definition", why, definition);
}

bool LoadModuleDefinition(const std::string& path, ModuleDefinition& definition,
                          const StopRequested& stop) {
    const auto refuse = [&](const std::string& line) {
        Globals().Log(line);
        definition.SetRefusal(line);
        return false;
    };
    // Opened without waiting, so a named pipe cannot hold the window until
    // something writes to it; then only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse("Definition file " + path + " cannot be opened: " + std::strerror(errno) +
                      ".");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse("Definition file " + path + " refused: it is no regular file.");
    }
    // Not read at all: a file this size (a sparse one costs nothing to
    // make) would hold the window for as long as it takes to read.
    if (static_cast<std::uint64_t>(info.st_size) > ModuleDefinition::kMaxFileBytes) {
        ::close(fd);
        return refuse(
            StrPrintf("Definition file %s refused: it holds %llu bytes, more than the "
                      "%llu of any definition file.",
                      path.c_str(), static_cast<unsigned long long>(info.st_size),
                      static_cast<unsigned long long>(ModuleDefinition::kMaxFileBytes)));
    }
    std::string why;
    const LoadEnd end = LoadChunks(
        definition, stop,
        [&](char* buffer, std::size_t size) {
            for (;;) {
                const ssize_t n = ::read(fd, buffer, size);
                if (n >= 0) {
                    return static_cast<std::size_t>(n);
                }
                // A stop signal interrupts a slow read.
                if (errno != EINTR || (stop && stop())) {
                    if (errno != EINTR) {
                        Globals().Log("Definition file " + path +
                                      " could not be read to its end: " + std::strerror(errno) +
                                      ".");
                    }
                    return std::size_t{0};
                }
            }
        },
        why);
    ::close(fd);
    return Completed(end, "Definition file " + path, why, definition);
}

}  // namespace qx::quexkit2
