// A guest function's binding checked against the signature its table gives: the generated
// native-table row at its address under its name, with the string it is bound with, and the
// registry holding the table's signature word for the row's body.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "native_row.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/registry.h"

struct BindingRow {
  GuestAddress guest;
  const char* name;
  const char* table;  // the signature its table gives
  const char* bound;  // the string it is bound with
};

inline void expect_bound_as_its_table_says(const BindingRow& b) {
  SCOPED_TRACE(b.name);
  const QzNativeRow* row = native_row(b.guest);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::string(row->name), b.name);
  ASSERT_NE(row->signature, nullptr);
  EXPECT_EQ(std::string(row->signature), b.bound);
  const void* host = nullptr;
  FnSignature word = 0;
  ASSERT_TRUE(qz_fn_find(b.guest, &host, &word));
  EXPECT_EQ(host, reinterpret_cast<const void*>(row->native));
  EXPECT_EQ(word, qz_fn_sig_parse(b.table));
}
