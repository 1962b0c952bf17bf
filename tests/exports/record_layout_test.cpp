// The public records' layout: size and every field's offset, as callers
// compiled against an earlier header and stored data rely on them (x86-64
// Linux), and the texts and offsets that front ends match. A reordered,
// resized or inserted field fails the build here; change these figures only
// together with the library's version.
#include "control/torvctl.h"

#include <cstddef>
#include <string_view>

namespace {

// Only pointer size and double alignment are checked. Every figure below assumes both, so on a
// target where either differs the build stops here instead of at some misleading offset further
// down.
static_assert(sizeof(void*) == 8 && alignof(double) == 8, "the figures below are those of x86-64 Linux");

// texts and offsets that front ends rely on
static_assert(std::string_view(PRR_TEXT_NOT_BLANK) == "not blank.");
// The texts are compared whole through std::string_view, so a changed capital letter or trailing
// full stop fails the build just as a reworded text does.
static_assert(std::string_view(PRR_TEXT_ABORTED) == "Sequence Aborted.");
// The two signature positions are pinned as separate literals, 17 and 18, not relative to each
// other, so moving one does not carry the other along.
static_assert(PRR_SIGNATURE_SECURITY_OFFSET == 17);
static_assert(PRR_SIGNATURE_BOOT_BLOCK_OFFSET == 18);

// the records a front end fills in
static_assert(sizeof(DeviceSetup) == 32);
// In DeviceSetup, frequency takes the first 8 bytes and multiplyRate the next 8, including any
// padding. port (2 bytes), speedSelect and commandOptions pack bytes 16 to 19, securityFlags
// starts on the 4-byte boundary at 20, and resetWord at 24 leaves 8 bytes up to the size of 32.
static_assert(offsetof(DeviceSetup, frequency) == 0);
static_assert(offsetof(DeviceSetup, multiplyRate) == 8);
static_assert(offsetof(DeviceSetup, port) == 16);
static_assert(offsetof(DeviceSetup, speedSelect) == 18);
static_assert(offsetof(DeviceSetup, commandOptions) == 19);
static_assert(offsetof(DeviceSetup, securityFlags) == 20);
static_assert(offsetof(DeviceSetup, resetWord) == 24);
// kind, startBlock and endBlock each get 4 bytes, and showAddressWord at 12 ends the 16.
static_assert(sizeof(RangeSelection) == 16);
static_assert(offsetof(RangeSelection, kind) == 0);
static_assert(offsetof(RangeSelection, startBlock) == 4);
static_assert(offsetof(RangeSelection, endBlock) == 8);
static_assert(offsetof(RangeSelection, showAddressWord) == 12);
// PRRNotifyTarget is a single 8-byte member, post, at 0.
static_assert(sizeof(PRRNotifyTarget) == 8);
static_assert(offsetof(PRRNotifyTarget, post) == 0);

// progress records
static_assert(sizeof(ProgressRecord) == 304);
// ProgressRecord opens with a 256-byte text. phase, code, percent and scale follow at 4-byte
// steps, then come signatureBytes at 272 (4 bytes) and a 20-byte deviceName from 276, and
// versionWord and firmwareVersion at 296 and 300 close the 304 bytes.
static_assert(offsetof(ProgressRecord, text) == 0);
static_assert(offsetof(ProgressRecord, phase) == 256);
static_assert(offsetof(ProgressRecord, code) == 260);
static_assert(offsetof(ProgressRecord, percent) == 264);
static_assert(offsetof(ProgressRecord, scale) == 268);
static_assert(offsetof(ProgressRecord, signatureBytes) == 272);
static_assert(offsetof(ProgressRecord, deviceName) == 276);
static_assert(offsetof(ProgressRecord, versionWord) == 296);
static_assert(offsetof(ProgressRecord, firmwareVersion) == 300);
static_assert(sizeof(LoadProgressRecord) == 296);
// The first five offsets repeat ProgressRecord's, from text through scale, bytes 0 to 271. A
// change to that shared head must therefore be made in both records and both blocks of figures.
// From 272 the six file-time fields take 4 bytes each: 272 + 6 × 4 = 296, the whole size.
static_assert(offsetof(LoadProgressRecord, text) == 0);
static_assert(offsetof(LoadProgressRecord, phase) == 256);
static_assert(offsetof(LoadProgressRecord, code) == 260);
static_assert(offsetof(LoadProgressRecord, percent) == 264);
static_assert(offsetof(LoadProgressRecord, scale) == 268);
static_assert(offsetof(LoadProgressRecord, fileYear) == 272);
static_assert(offsetof(LoadProgressRecord, fileMonth) == 276);
static_assert(offsetof(LoadProgressRecord, fileDay) == 280);
static_assert(offsetof(LoadProgressRecord, fileHour) == 284);
static_assert(offsetof(LoadProgressRecord, fileMinute) == 288);
static_assert(offsetof(LoadProgressRecord, fileSecond) == 292);

// the flash context
static_assert(sizeof(FlashContext) == 317032);
// label takes 256 bytes. The two notify fields, the worker thread, its id and event then sit at
// 8-byte steps from 256, and lock takes 304 to 312.
static_assert(offsetof(FlashContext, label) == 0);
static_assert(offsetof(FlashContext, notifyWindow) == 256);
static_assert(offsetof(FlashContext, notifyMessage) == 264);
static_assert(offsetof(FlashContext, image) == 272);
static_assert(offsetof(FlashContext, workerThread) == 280);
static_assert(offsetof(FlashContext, workerThreadId) == 288);
static_assert(offsetof(FlashContext, event) == 296);
static_assert(offsetof(FlashContext, lock) == 304);
// progress spans 312 to 304312, which is 304000 bytes, exactly 1000 times the 304 of
// ProgressRecord. Resizing ProgressRecord or that span moves every later FlashContext offset.
static_assert(offsetof(FlashContext, progress) == 312);
static_assert(offsetof(FlashContext, readIndex) == 304312);
static_assert(offsetof(FlashContext, writeIndex) == 304316);
static_assert(offsetof(FlashContext, phase) == 304320);
static_assert(offsetof(FlashContext, step) == 304324);
static_assert(offsetof(FlashContext, lastExchange) == 304328);
static_assert(offsetof(FlashContext, abortRequested) == 304332);
// The gaps from setup to range, from range to prm and from prm to options are 32, 16 and 12264
// bytes. These are the sizes asserted for DeviceSetup, RangeSelection and PrmRecord, so growing
// any of those records shifts every FlashContext field after it.
static_assert(offsetof(FlashContext, setup) == 304336);
static_assert(offsetof(FlashContext, range) == 304368);
static_assert(offsetof(FlashContext, prm) == 304384);
static_assert(offsetof(FlashContext, options) == 316648);
static_assert(offsetof(FlashContext, securityByte) == 316649);
// port starts at 316656, the first 8-byte boundary after options and securityByte, which occupy
// 316648 and 316649.
static_assert(offsetof(FlashContext, port) == 316656);
static_assert(offsetof(FlashContext, entryIndex) == 316664);
// firstBlock and lastBlock are single bytes, and commandBlock has at most 2. retryCount at 316672
// then opens a run of 4-byte fields at 4-byte steps up to dataPosition at 316728.
static_assert(offsetof(FlashContext, firstBlock) == 316668);
static_assert(offsetof(FlashContext, lastBlock) == 316669);
static_assert(offsetof(FlashContext, commandBlock) == 316670);
static_assert(offsetof(FlashContext, retryCount) == 316672);
static_assert(offsetof(FlashContext, autoMode) == 316676);
static_assert(offsetof(FlashContext, eraseAfterBlank) == 316680);
static_assert(offsetof(FlashContext, standalone) == 316684);
static_assert(offsetof(FlashContext, currentAddress) == 316688);
static_assert(offsetof(FlashContext, endAddress) == 316692);
static_assert(offsetof(FlashContext, leadFillCount) == 316696);
static_assert(offsetof(FlashContext, leadFillDone) == 316700);
static_assert(offsetof(FlashContext, dataCount) == 316704);
static_assert(offsetof(FlashContext, dataDone) == 316708);
static_assert(offsetof(FlashContext, trailFillCount) == 316712);
static_assert(offsetof(FlashContext, trailFillDone) == 316716);
static_assert(offsetof(FlashContext, bytesSent) == 316720);
static_assert(offsetof(FlashContext, totalBytes) == 316724);
static_assert(offsetof(FlashContext, dataPosition) == 316728);
static_assert(offsetof(FlashContext, signature) == 316732);
// signature holds 256 bytes up to 316988. versionReply then gets 6 bytes, and deviceName gets 12
// before versionWord, against the 20 bytes of ProgressRecord's deviceName.
static_assert(offsetof(FlashContext, versionReply) == 316988);
static_assert(offsetof(FlashContext, deviceName) == 316994);
static_assert(offsetof(FlashContext, versionWord) == 317006);
static_assert(offsetof(FlashContext, firmwareVersion) == 317008);
static_assert(offsetof(FlashContext, wholeDevice) == 317012);
static_assert(offsetof(FlashContext, securityReady) == 317016);
static_assert(offsetof(FlashContext, idleCount) == 317020);
// The size, 317032, is 8 bytes past this last offset and a multiple of 8, as the record's 8-byte
// alignment requires.
static_assert(offsetof(FlashContext, portOpenErrno) == 317024);

// the load image
static_assert(sizeof(LoadImage) == 296872);
// LoadImage opens with two 8-byte members, then path and secondPath take 256 bytes each: 16 to 272
// and 272 to 528.
static_assert(offsetof(LoadImage, imageData) == 0);
static_assert(offsetof(LoadImage, fileBuffer) == 8);
static_assert(offsetof(LoadImage, path) == 16);
static_assert(offsetof(LoadImage, secondPath) == 272);
static_assert(offsetof(LoadImage, fileSize) == 528);
static_assert(offsetof(LoadImage, status) == 532);
static_assert(offsetof(LoadImage, imageStart) == 536);
static_assert(offsetof(LoadImage, imageLength) == 540);
static_assert(offsetof(LoadImage, notifyWindow) == 544);
static_assert(offsetof(LoadImage, notifyMessage) == 552);
static_assert(offsetof(LoadImage, readerThread) == 560);
static_assert(offsetof(LoadImage, readerThreadId) == 568);
static_assert(offsetof(LoadImage, event) == 576);
static_assert(offsetof(LoadImage, lock) == 584);
// progress spans 592 to 296592, which is 296000 bytes, exactly 1000 times the 296 of
// LoadProgressRecord. FlashContext's progress is likewise 1000 times its 304-byte record.
static_assert(offsetof(LoadImage, progress) == 592);
static_assert(offsetof(LoadImage, readIndex) == 296592);
static_assert(offsetof(LoadImage, writeIndex) == 296596);
static_assert(offsetof(LoadImage, imageChecksum) == 296600);
static_assert(offsetof(LoadImage, rangeStart) == 296604);
static_assert(offsetof(LoadImage, rangeEnd) == 296608);
static_assert(offsetof(LoadImage, failLine) == 296612);
// failText runs 256 bytes, from 296616 to the size of 296872.
static_assert(offsetof(LoadImage, failText) == 296616);

// the PRM record and its entries
static_assert(sizeof(PrmRecord) == 12264);
// ffverText takes 6 bytes and fnameText 128 (6 to 134). prmVersion takes 2, fnameSuffix 12 (136 to
// 148) and flmd 128 (148 to 276), which is 16 times the 8-byte FlmdEntry.
static_assert(offsetof(PrmRecord, ffverText) == 0);
static_assert(offsetof(PrmRecord, fnameText) == 6);
static_assert(offsetof(PrmRecord, prmVersion) == 134);
static_assert(offsetof(PrmRecord, fnameSuffix) == 136);
static_assert(offsetof(PrmRecord, flmd) == 148);
static_assert(offsetof(PrmRecord, blockCount) == 276);
// Each table sits on an 8-byte boundary after its 4-byte count: blockCount at 276 with blockTable
// at 280, and areaCount at 288 with areaTable at 296.
static_assert(offsetof(PrmRecord, blockTable) == 280);
static_assert(offsetof(PrmRecord, areaCount) == 288);
static_assert(offsetof(PrmRecord, areaTable) == 296);
static_assert(offsetof(PrmRecord, dbgsetValue) == 304);
static_assert(offsetof(PrmRecord, entryCount) == 308);
// entries spans 312 to 7992, which is 7680 bytes, or 8 times the 960-byte CommEntry.
static_assert(offsetof(PrmRecord, entries) == 312);
static_assert(offsetof(PrmRecord, typsetCode) == 7992);
static_assert(offsetof(PrmRecord, defaultMultiplyRate) == 7996);
static_assert(offsetof(PrmRecord, typsetClock) == 8000);
static_assert(offsetof(PrmRecord, typsetByte4) == 8008);
static_assert(offsetof(PrmRecord, typsetByte5) == 8009);
static_assert(offsetof(PrmRecord, typsetDecimal) == 8016);
static_assert(offsetof(PrmRecord, defaultFrequency) == 8024);
static_assert(offsetof(PrmRecord, typsetAddress1) == 8032);
static_assert(offsetof(PrmRecord, typsetAddress2) == 8036);
// typsetByte10 through optionBits are single bytes at 8040 to 8044. optsetText1 spans 126 bytes
// from 8045, and optsetText2 runs from 8171 to 8304, the next 8-byte boundary.
static_assert(offsetof(PrmRecord, typsetByte10) == 8040);
static_assert(offsetof(PrmRecord, defaultStartBlock) == 8041);
static_assert(offsetof(PrmRecord, defaultEndBlock) == 8042);
static_assert(offsetof(PrmRecord, optsetByte1) == 8043);
static_assert(offsetof(PrmRecord, optionBits) == 8044);
static_assert(offsetof(PrmRecord, optsetText1) == 8045);
static_assert(offsetof(PrmRecord, optsetText2) == 8171);
static_assert(offsetof(PrmRecord, volset1) == 8304);
static_assert(offsetof(PrmRecord, volset2) == 8312);
static_assert(offsetof(PrmRecord, volsetWords) == 8320);
static_assert(offsetof(PrmRecord, volset10) == 8336);
static_assert(offsetof(PrmRecord, ranset1) == 8344);
static_assert(offsetof(PrmRecord, ranset2) == 8352);
// ranset4 lies at 8360, before ranset3 at 8368. The memory order differs from the numbering, and
// these figures keep it.
static_assert(offsetof(PrmRecord, ranset4) == 8360);
static_assert(offsetof(PrmRecord, ranset3) == 8368);
static_assert(offsetof(PrmRecord, ranset6) == 8376);
static_assert(offsetof(PrmRecord, ranset7) == 8384);
static_assert(offsetof(PrmRecord, ranset8) == 8392);
static_assert(offsetof(PrmRecord, ranset9) == 8400);
static_assert(offsetof(PrmRecord, supportedCommands) == 8408);
// sequenceTables spans 960 bytes, one CommEntry's worth, from 8409 to 9369. dataTables then takes
// 2883 bytes up to sumValue.
static_assert(offsetof(PrmRecord, sequenceTables) == 8409);
static_assert(offsetof(PrmRecord, dataTables) == 9369);
static_assert(offsetof(PrmRecord, sumValue) == 12252);
// deviceFlags at 12256 is the last field, and the size 12264 is a multiple of 8.
static_assert(offsetof(PrmRecord, deviceFlags) == 12256);
static_assert(sizeof(RangeEntry) == 12);
// number, start and end take 4 bytes each, the order of the image tests' block triples such as {1,
// 0x400, 0x7FF}.
static_assert(offsetof(RangeEntry, number) == 0);
static_assert(offsetof(RangeEntry, start) == 4);
static_assert(offsetof(RangeEntry, end) == 8);
static_assert(sizeof(FlmdEntry) == 8);
static_assert(offsetof(FlmdEntry, flmdPresent) == 0);
static_assert(offsetof(FlmdEntry, flmdCode) == 2);
static_assert(offsetof(FlmdEntry, flmdIndex) == 3);
static_assert(offsetof(FlmdEntry, flmdValue) == 4);
static_assert(sizeof(CommEntry) == 960);
// CommEntry is nothing but slots: 960 bytes, which is 20 of the 48-byte PmtSlot.
static_assert(offsetof(CommEntry, slots) == 0);
static_assert(sizeof(PmtSignature) == 44);
// Every Pmt record here puts lead, type and trail at bytes 0, 1 and 2. Their own fields begin at 3
// in PmtSignature and at 4 or 8 in all the others.
static_assert(offsetof(PmtSignature, lead) == 0);
static_assert(offsetof(PmtSignature, type) == 1);
static_assert(offsetof(PmtSignature, trail) == 2);
static_assert(offsetof(PmtSignature, vendor) == 3);
static_assert(offsetof(PmtSignature, extcode) == 4);
static_assert(offsetof(PmtSignature, spec) == 5);
static_assert(offsetof(PmtSignature, devext) == 6);
static_assert(offsetof(PmtSignature, endAddress) == 8);
static_assert(offsetof(PmtSignature, deviceName) == 12);
static_assert(sizeof(PmtWords) == 28);
static_assert(offsetof(PmtWords, lead) == 0);
static_assert(offsetof(PmtWords, type) == 1);
static_assert(offsetof(PmtWords, trail) == 2);
static_assert(offsetof(PmtWords, h4) == 4);
static_assert(sizeof(PmtLong1) == 32);
static_assert(offsetof(PmtLong1, lead) == 0);
static_assert(offsetof(PmtLong1, type) == 1);
static_assert(offsetof(PmtLong1, trail) == 2);
static_assert(offsetof(PmtLong1, h8) == 4);
static_assert(offsetof(PmtLong1, h4) == 8);
// PmtLong1 and PmtLong2 share the size 32 and h8 at 4, but put h4 at 8 and 12. That leaves h8 4
// bytes in one and 8 in the other.
static_assert(sizeof(PmtLong2) == 32);
static_assert(offsetof(PmtLong2, lead) == 0);
static_assert(offsetof(PmtLong2, type) == 1);
static_assert(offsetof(PmtLong2, trail) == 2);
static_assert(offsetof(PmtLong2, h8) == 4);
static_assert(offsetof(PmtLong2, h4) == 12);
static_assert(sizeof(PmtTable) == 20);
static_assert(offsetof(PmtTable, lead) == 0);
static_assert(offsetof(PmtTable, type) == 1);
static_assert(offsetof(PmtTable, trail) == 2);
static_assert(offsetof(PmtTable, skip) == 4);
static_assert(offsetof(PmtTable, h8) == 8);
static_assert(offsetof(PmtTable, h4) == 12);
static_assert(sizeof(PmtType1) == 40);
static_assert(offsetof(PmtType1, lead) == 0);
static_assert(offsetof(PmtType1, type) == 1);
static_assert(offsetof(PmtType1, trail) == 2);
static_assert(offsetof(PmtType1, count) == 4);
static_assert(offsetof(PmtType1, d4) == 8);
static_assert(offsetof(PmtType1, h4) == 16);
static_assert(sizeof(PmtType19) == 48);
static_assert(offsetof(PmtType19, lead) == 0);
static_assert(offsetof(PmtType19, type) == 1);
static_assert(offsetof(PmtType19, trail) == 2);
static_assert(offsetof(PmtType19, timeMs1) == 8);
static_assert(offsetof(PmtType19, timeMs2) == 16);
static_assert(offsetof(PmtType19, d4) == 24);
static_assert(offsetof(PmtType19, timeS) == 32);
static_assert(offsetof(PmtType19, h4a) == 40);
static_assert(offsetof(PmtType19, h2) == 42);
static_assert(offsetof(PmtType19, h4b) == 44);
static_assert(sizeof(PmtType20) == 24);
static_assert(offsetof(PmtType20, lead) == 0);
static_assert(offsetof(PmtType20, type) == 1);
static_assert(offsetof(PmtType20, trail) == 2);
static_assert(offsetof(PmtType20, timeS) == 8);
static_assert(offsetof(PmtType20, h4) == 16);
static_assert(sizeof(PmtType21) == 24);
static_assert(offsetof(PmtType21, lead) == 0);
static_assert(offsetof(PmtType21, type) == 1);
static_assert(offsetof(PmtType21, trail) == 2);
static_assert(offsetof(PmtType21, d4) == 8);
static_assert(offsetof(PmtType21, h4) == 16);
// 48 bytes is also the size of PmtType19, the largest Pmt record listed.
static_assert(sizeof(PmtSlot) == 48);

} // namespace
