// Fakes for the interfaces the PX300 model owns: they record what the model
// wrote, showed and asked.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vontar/items/context.h"

namespace qx::vontar::testing {

struct FakeHost final : HubWriter, StatusLine, qx::platform::MessageNotifier, ChangeSettingAsker {
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::string> statuses;
    std::vector<std::string> logs;
    std::vector<std::string> boxes;  // "caption: text"
    std::vector<ChangeSettingTexts> asked;
    // Answers for the Change Setting box, front first; none left: Cancel.
    std::deque<ChangeSettingTexts> answers;
    bool hubGone = false;

    void WriteToHub(std::span<const std::uint8_t> message) override {
        written.emplace_back(message.begin(), message.end());
    }
    bool HubGone() const override { return hubGone; }
    void ShowStatus(std::string_view text) override { statuses.emplace_back(text); }
    void Log(std::string_view text) override { logs.emplace_back(text); }
    void ShowMessage(const qx::platform::OkBox& box) override {
        boxes.push_back(box.caption + ": " + box.text);
    }
    bool AskChangeSetting(ChangeSettingTexts& texts) override {
        asked.push_back(texts);
        if (answers.empty()) {
            return false;
        }
        ChangeSettingTexts answer = answers.front();
        answers.pop_front();
        texts.newValue = answer.newValue;
        texts.chosen = answer.chosen;
        texts.unheld = answer.unheld;
        return true;
    }

    void Attach(VontarContext& context) {
        context.hub = this;
        context.status = this;
        context.boxes = this;
        context.asker = this;
    }
};

// "01 F9 ..." for a byte list, as failures print it.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace qx::vontar::testing
