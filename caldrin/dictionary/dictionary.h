// A dictionary: named entries from which a tool makes its data items, and a
// parser that turns every received frame of its device into (title, value
// text) lines for the sniffer while frame descriptions are switched on.
//
// A dictionary lists its entries but does not own them (they live until the
// process ends). It joins the hub connection's parsers only through
// Attach, once it is complete, so the reader never sees one half built.
// The description lists cross from the reader's thread to the window's
// under one lock that both sides wait for at most 1 ms.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "caldrin/dictionary/dict_entry.h"
#include "platform/sync.h"
#include "toolkit/framework/parser.h"

namespace qx::toolkit {
class HubConnection;
}  // namespace qx::toolkit

namespace qx::caldrin {

class Dictionary : public qx::toolkit::QXParser {
  public:
    Dictionary();
    ~Dictionary() override;

    void OnFrame(const qx::toolkit::FrameRecord& record) override;
    virtual std::unique_ptr<qx::toolkit::Datum> LookupForParents(
        const std::string& name, const std::vector<qx::toolkit::Datum*>& parents);
    virtual std::unique_ptr<qx::toolkit::Datum> Lookup(const std::string& name,
                                                       InstancePattern pattern);
    virtual void SetDevice(const qx::toolkit::TargetRecord* device);
    virtual void MergeFrom(Dictionary& other);

    void AddEntry(DictEntry* entry);
    void AddEntryWithIdentifier(DictEntry* entry, std::int32_t number, std::string text);
    // Entered by DictEntry::Register: the name map's entry for the name
    // (replacing an earlier one) and the end of the status DGN's list.
    void RegisterEntry(DictEntry* entry);

    // Joins the current hub connection's parsers; done once construction is
    // complete. Leaving happens in the destructor.
    void Attach();
    void Attach(qx::toolkit::HubConnection* hub);

    void SetDescribeFrames(bool on) { describe_frames_.store(on); }
    // The sniffer's side: makes the other list active and hands over the
    // pairs of the one that was. False when the lock was not had in 1 ms.
    bool TakeDescriptions(DescriptionList& out);

    bool writable() const { return writable_; }
    const qx::toolkit::TargetRecord* device() const { return device_; }
    const std::map<std::string, DictEntry*>& names() const { return names_; }
    const std::map<std::int32_t, std::vector<DictEntry*>>& dgns() const { return dgns_; }
    // The entry of that name, or nullptr.
    DictEntry* Find(const std::string& name) const;

    // Pairs kept before the active list is emptied.
    static constexpr std::size_t kMaxDescriptions = 1000;

  protected:
    void set_writable(bool writable) { writable_ = writable; }
    // Sets the device record before any entry exists (SetDevice would also
    // walk the entries).
    void set_device_record(const qx::toolkit::TargetRecord* device) { device_ = device; }
    // The "NF:" item of a name nothing carries: it never takes a value.
    static std::unique_ptr<qx::toolkit::Datum> NotFound(const std::string& name);

  private:
    // The entries listed under the frame's DGN, or under its DGN without
    // the low byte; nullptr when neither (nor DGN 0, which names no message).
    const std::vector<DictEntry*>* EntriesFor(std::int32_t dgn);

    bool writable_ = false;
    qx::platform::TimedMutex descriptions_mutex_;
    DescriptionList descriptions_[2];
    int active_ = 0;
    std::map<std::string, DictEntry*> names_;
    std::map<std::int32_t, std::vector<DictEntry*>> dgns_;
    // The lists of dgns_ by DGN in a hash, for the reader's look-up of each
    // frame; made again at the next frame once dgns_ has changed.
    std::unordered_map<std::int32_t, const std::vector<DictEntry*>*> frame_index_;
    bool frame_index_stale_ = true;
    std::atomic<bool> describe_frames_{false};
    const qx::toolkit::TargetRecord* device_;
    qx::toolkit::HubConnection* attached_ = nullptr;
};

}  // namespace qx::caldrin
