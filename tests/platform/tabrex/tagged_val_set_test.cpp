/*
 * Checks a set of values keyed by tag: storing, replacing, reading by copy or through a pointer to
 * the stored record, and removing. The calls answer 0 for success, 1 for a tag that is not held
 * and 10 for a bad record.
 */
#include "platform/tabrex/tagged_val_set.h"

#include <gtest/gtest.h>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

using Tabrex::TaggedValSetValue;

TaggedValSetValue Value(uint32_t tag, double v) {
  TaggedValSetValue r{};
  // Size has to be filled in even for records that only receive a value, as GetValue checks it
  // too.
  r.Size = Tabrex::kTaggedValSetValueSize;
  r.Tag = tag;
  r.Value.F64 = v;
  return r;
}

TEST(TaggedValSet, StoresReplacesAndRemovesByTag) {
  auto set = Fondix::StdRef<Tabrex::ITaggedValSet>::Adopt(
      static_cast<Tabrex::ITaggedValSet*>(Tabrex::tabrexAllocIntf(Tabrex::IID_ITaggedValSet)));
  ASSERT_TRUE(set);
  auto z = Value(1, 0.0), elevation = Value(2, 2.5);
  ASSERT_EQ(set->SetValue(&z), 0u);
  ASSERT_EQ(set->SetValue(&elevation), 0u);
  TaggedValSetValue sign{};
  sign.Size = Tabrex::kTaggedValSetValueSize;
  sign.Tag = 4;
  sign.Value.I32 = -1;
  ASSERT_EQ(set->SetValue(&sign), 0u);
  // Tag 1 is already held, so this fourth SetValue replaces 0.0 with 7.0 and the count stays at 3.
  auto newer = Value(1, 7.0);
  ASSERT_EQ(set->SetValue(&newer), 0u);
  EXPECT_EQ(set->Count(), 3u);

  auto read = Value(0, 0.0);
  ASSERT_EQ(set->GetValue(1, &read), 0u);
  EXPECT_EQ(read.Value.F64, 7.0);
  ASSERT_EQ(set->GetValue(4, &read), 0u);
  EXPECT_EQ(read.Value.I32, -1);

  // A missing tag leaves the caller's zero-filled record as it was.
  auto missing = Value(0, 0.0);
  // Points at a real record first, so the null check below shows that a failed lookup resets it.
  TaggedValSetValue* stored = &missing;
  EXPECT_EQ(set->GetValue(9, &missing, &stored), 1u);
  EXPECT_EQ(missing.Value.F64, 0.0);
  EXPECT_EQ(stored, nullptr);

  // The stored record can be changed in place.
  ASSERT_EQ(set->GetValue(2, &read, &stored), 0u);
  stored->Value.F64 = -3.0;
  // Reading again through the set proves that the pointer led to the set's own record, not to a
  // copy.
  set->GetValue(2, &read);
  EXPECT_EQ(read.Value.F64, -3.0);

  EXPECT_EQ(set->RemoveValue(2), 0u);
  EXPECT_EQ(set->RemoveValue(2), 1u);
  EXPECT_EQ(set->GetValue(2, &read), 1u);
}

TEST(TaggedValSet, RecordsOfAnotherSizeAreRefused) {
  auto set = Fondix::StdRef<Tabrex::ITaggedValSet>::Adopt(Tabrex::NewTaggedValSet());
  auto bad = Value(1, 1.0);
  bad.Size = 16;
  EXPECT_EQ(set->SetValue(&bad), 10u);
  EXPECT_EQ(set->SetValue(nullptr), 10u);
  // Tag 1 was never stored, yet the answer is 10 and not 1: a wrong size takes precedence over a
  // missing tag.
  EXPECT_EQ(set->GetValue(1, &bad), 10u);
  EXPECT_EQ(set->GetValue(1, nullptr), 10u);
  EXPECT_EQ(set->Count(), 0u);
}

}  // namespace
