/*
 * Holds a run of DXF groups in memory and replays it into a sink with owner links added. The group
 * writers append to one list in call order; WriteTo then goes over that list twice, first to learn
 * which dictionary names which handle, then to write the groups out. Handles start from the sink's
 * counter at construction and go back to it at the end of WriteTo, so the sink must not number
 * records of its own in between.
 */
#include "platform/k9r5/dxf_objects.h"

#include <unordered_map>

namespace K9R5 {

namespace {

bool IsDictionary(const std::string& type) {
  return type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT";
}

}  // namespace

// The base opens a stream of its own, which is never written: /dev/null.
TDxfObjects::TDxfObjects(const TDxfSink& sink) : DL_WriterA("/dev/null", DL_Codes::AC1015) {
  m_handle = sink.getNextHandle();
}

void TDxfObjects::dxfReal(int gc, double value) const {
  groups_.push_back({gc, TKind::Real, value, 0, {}});
}

void TDxfObjects::dxfInt(int gc, int value) const {
  groups_.push_back({gc, TKind::Int, 0, value, {}});
}

void TDxfObjects::dxfHex(int gc, int value) const {
  groups_.push_back({gc, TKind::Hex, 0, value, {}});
}

void TDxfObjects::dxfString(int gc, const char* value) const {
  groups_.push_back({gc, TKind::String, 0, 0, value ? value : ""});
}

void TDxfObjects::dxfString(int gc, const std::string& value) const {
  groups_.push_back({gc, TKind::String, 0, 0, value});
}

void TDxfObjects::AddRootEntry(const std::string& name, int handle) {
  rootEntries_.emplace_back(name, handle);
}

void TDxfObjects::Put(const TGroup& g, TDxfSink& sink) const {
  switch (g.kind) {
    case TKind::Real:
      sink.dxfReal(g.code, g.real);
      break;
    case TKind::Int:
      sink.dxfInt(g.code, g.number);
      break;
    case TKind::Hex:
      sink.dxfHex(g.code, g.number);
      break;
    case TKind::String:
      sink.dxfString(g.code, g.text);
      break;
  }
}

void TDxfObjects::WriteTo(TDxfSink& sink) const {
  // Owners: each dictionary owns the objects its entries name.
  std::unordered_map<int, int> owner;
  // Points into the held list, which does not change during the pass.
  const std::string* type = nullptr;
  int handle = 0, root = 0;
  for (const TGroup& g : groups_) {
    if (g.code == 0) type = &g.text;
    if (!type || !IsDictionary(*type) || g.kind != TKind::Hex) continue;
    if (g.code == 5) {
      handle = g.number;
      if (!root) root = handle;
    }
    // The first dictionary to name a handle keeps it. If dictionary C lists D under 350, D's group
    // 5 is later followed by 330 with C.
    if (g.code == 350 || g.code == 360) owner.try_emplace(g.number, handle);
  }
  for (const auto& [name, entry] : rootEntries_) owner.try_emplace(entry, root);
  bool rootSeen = false, inRoot = false;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    const TGroup& g = groups_[i];
    if (g.code == 0) {
      // The root's end shows at the next group 0, so the added entries go out just before that
      // group is written.
      if (inRoot)
        for (const auto& [name, entry] : rootEntries_) {
          sink.dxfString(3, name);
          sink.dxfHex(350, entry);
        }
      inRoot = !rootSeen && IsDictionary(g.text);
      rootSeen = rootSeen || inRoot;
    }
    Put(g, sink);
    // A handle that no dictionary lists gets owner 0.
    if (g.code == 5 && g.kind == TKind::Hex) {
      const auto it = owner.find(g.number);
      sink.dxfHex(330, it == owner.end() ? 0 : it->second);
    }
  }
  sink.SetNextHandle(m_handle);
}

}  // namespace K9R5
