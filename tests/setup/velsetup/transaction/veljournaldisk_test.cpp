// veljournaldisk_test.cpp - a real full disk (a small tmpfs as drive J:): a journal record that
// does not fit is cut off again, so the journal still reads whole; an install that runs out of
// room mid-write is rolled back to the drive's state from before.
#include <gtest/gtest.h>
#include <windows.h>

#include "testfs.h"
#include "txfixture.h"
#include "unixshell.h"
#include "veljournalfile.h"
#include "veltransaction.h"

TEST(FullDisk, ARecordThatDoesNotFitIsCutOffAndTheJournalReadsWhole) {
  UnixDrive drive(L'j', 1);
  if (!drive.Ready()) GTEST_SKIP() << drive.Why();
  const std::wstring path = L"J:\\full.journal";
  VelJournalHeader header;
  header.productId = L"veltx.full";
  VelJournalRecord big;
  big.type = VelRecordType::kRegValue;
  big.path = L"Software\\VelTxTest";
  big.existed = 1;
  big.valueType = REG_BINARY;
  big.blob.assign(300 * 1024, '\x5a');
  VelJournalFile file;
  ASSERT_TRUE(file.Create(path, VelEncodeJournalHeader(header)));
  size_t whole = 0;
  while (whole < 10 && file.Append(VelEncodeJournalRecord(big), true)) ++whole;
  const DWORD error = GetLastError();
  ASSERT_LT(whole, 10u) << "the drive never filled";
  EXPECT_TRUE(error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) << error;
  // A small record still fits after the cut: the next one follows the last whole record.
  VelJournalRecord small;
  small.type = VelRecordType::kFileCreated;
  small.path = L"J:\\x";
  EXPECT_TRUE(file.Append(VelEncodeJournalRecord(small), true));
  const std::string bytes = ReadTextFile(path);
  VelJournalContents contents;
  const VelJournalParse parse = VelDecodeJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &contents);
  EXPECT_EQ(parse.status, VelJournalStatus::kOk);
  ASSERT_EQ(contents.records.size(), whole + 1);
  EXPECT_EQ(contents.records.back().path, L"J:\\x");
  file.Remove();
  EXPECT_FALSE(FileExists(path));
}

TEST(FullDisk, AnInstallThatRunsOutOfRoomIsRolledBack) {
  UnixDrive drive(L'j', 1);
  if (!drive.Ready()) GTEST_SKIP() << drive.Why();
  const std::wstring dir = L"J:\\app";
  const std::wstring id = L"veltx.fulldisk";
  MakeDirs(dir);
  TxPrepare(dir, id);
  const std::string before = TxSnapshot(dir, id);
  ASSERT_TRUE(VelTransactionBegin(id, VelInstallScope::kMachine));
  ASSERT_TRUE(TxApplyChanges(dir, id, kTxChangeCount));
  const std::wstring big = dir + L"\\payload.bin";
  ASSERT_TRUE(VelJournalBeforeWriteFile(big));
  EXPECT_FALSE(WriteTextFile(big, std::string(2 << 20, '\x33'))) << "the drive is full";
  VelTransactionRollback(L"the disk is full");
  EXPECT_EQ(TxSnapshot(dir, id), before);
  TxCleanUp(id);
}
