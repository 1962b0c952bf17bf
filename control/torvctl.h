/*
 * torvctl: control library of the serial flash programmer.
 *
 * This is the one public header. Every export has C linkage and fixed-width
 * types. Records are declared in the field order that stored data, front ends
 * and peers rely on; do not reorder fields.
 *
 * Ownership: handles (FlashContext, PrmRecord, LoadImage) are allocated by the
 * library. The caller owns a handle from the call that returns it until it
 * hands it back with PRRFlshClose, PRRFreePRM or PRRHexClose.
 *
 * Threads: the exports are called from one front-end thread per handle. Each
 * FlashContext runs one worker thread, each LoadImage one reader thread; they
 * report through the notify target given at open, one post per record, in
 * order, from the library thread. The front end must hand the notice over to
 * its own thread and return quickly.
 */
#ifndef TORVCTL_H
#define TORVCTL_H

#include <stddef.h>
#include <stdint.h>

#if defined(TORVCTL_BUILD)
#define TORV_API __attribute__((visibility("default")))
#else
#define TORV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Export table. ELF has no ordinals; the table is kept here so that the set of
 * exported symbols can be checked against it.
 * ------------------------------------------------------------------------- */
enum PRROrdinal {
    PRR_ORD_DllMain = 1, /* library entry: runs at load time, not exported */
    PRR_ORD_GetVersion = 2,
    PRR_ORD_HexOpen = 3,
    PRR_ORD_HexGetProg = 4,
    PRR_ORD_HexClose = 5,
    PRR_ORD_ReadPRM = 6,
    PRR_ORD_FreePRM = 7,
    PRR_ORD_FlshOpen = 8,
    PRR_ORD_FlshClose = 9,
    PRR_ORD_FlshReset = 10,
    PRR_ORD_FlshCmdOpt = 11,
    PRR_ORD_FlshEPV = 12,
    PRR_ORD_FlshBlnk = 13,
    PRR_ORD_FlshErase = 14,
    PRR_ORD_FlshProg = 15,
    PRR_ORD_FlshVerify = 16,
    PRR_ORD_FlshSecurity = 17,
    PRR_ORD_FlshChecksum = 18,
    PRR_ORD_FlshSigread = 19,
    PRR_ORD_FlshAbort = 20,
    PRR_ORD_FlshGetProg = 21,
    PRR_ORD_LogWrite = 22,
    PRR_ORD_ChecksumPRM = 23,
    PRR_ORD_GetSecurity = 24,
    PRR_ORD_SupportCheckPRM = 25
};

/* Version returned by PRRGetVersion. */
#define PRR_LIBRARY_VERSION 0x111

/* ---------------------------------------------------------------------------
 * Notification target (stands for a window handle). The front end owns it and
 * keeps it alive as long as the handle that was opened with it.
 * ------------------------------------------------------------------------- */
typedef struct PRRNotifyTarget {
    void (*post)(struct PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
} PRRNotifyTarget;

/* Notify messages the application passes at open. */
#define PRR_NOTIFY_FLASH 2025u
#define PRR_NOTIFY_LOAD 2024u

/* Thread messages posted to library threads; 1124..1140 is the filter range. */
enum PRRThreadMessage {
    PRR_MSG_FIRST = 1124,
    PRR_MSG_QUIT = 1125,
    PRR_MSG_RESET = 1126,
    PRR_MSG_EPV = 1127,
    PRR_MSG_BLANK = 1128,
    PRR_MSG_ERASE = 1129,
    PRR_MSG_PROGRAM = 1130,
    PRR_MSG_VERIFY = 1131,
    PRR_MSG_SECURITY = 1132,
    PRR_MSG_CHECKSUM = 1133,
    PRR_MSG_SIGREAD = 1134,
    PRR_MSG_ABORT = 1135,
    PRR_MSG_GET_SECURITY = 1139,
    PRR_MSG_LAST = 1140
};

/* ---------------------------------------------------------------------------
 * Error codes: the code is the index into the library's message table.
 * ------------------------------------------------------------------------- */
enum PRRErrorCode {
    PRR_OK = 0,
    PRR_ERR_NOT_INITIALIZED = 1,
    PRR_ERR_FILE_TYPE = 2,
    PRR_ERR_PARAMETER = 3,
    PRR_ERR_PRM_FILE = 4,
    PRR_ERR_SEQUENCE = 5,
    PRR_ERR_CANNOT_ABORT = 6,
    PRR_ERR_FLASH_TIMEOUT = 7,
    PRR_ERR_PORT_WRITE = 8,
    PRR_ERR_PORT_OPEN = 9,
    PRR_ERR_PORT_SETTING = 10,
    PRR_ERR_STATUS_TIMEOUT = 11,
    PRR_ERR_RETRY_OVER = 12,
    PRR_ERR_ILLEGAL_STATUS = 13,
    PRR_ERR_NOT_CONNECTED = 14,
    PRR_ERR_NOT_SUPPORTED = 15,
    PRR_ERR_DATA_SEQUENCE = 16,
    PRR_ERR_ADDRESS = 17,
    PRR_ERR_WRITE = 18,
    PRR_ERR_INTERNAL_VERIFY = 19,
    PRR_ERR_VERIFY = 20,
    PRR_ERR_SIGNATURE = 21,
    PRR_ERR_VERSION = 22,
    PRR_ERR_READ_TIMEOUT = 23,
    PRR_ERR_PORT_READ = 24,
    PRR_ERR_PROTECT = 25
};

/* Phase values, in FlashContext.phase and in every ProgressRecord. */
enum PRRPhase {
    PRR_PHASE_CONNECT = 0,
    PRR_PHASE_BLANK = 1,
    PRR_PHASE_ERASE = 2,
    PRR_PHASE_PROGRAM = 3,
    PRR_PHASE_VERIFY = 4,
    PRR_PHASE_CHECKSUM = 5,
    PRR_PHASE_SECURITY = 6,
    PRR_PHASE_SIGREAD = 7,
    PRR_PHASE_IDLE = 10
};

/* Record texts that front ends match: the library writes them exactly so. */
#define PRR_TEXT_NOT_BLANK "not blank."      /* blank check found data (code PRR_OK) */
#define PRR_TEXT_ABORTED "Sequence Aborted." /* a sequence ended by PRRFlshAbort */

/* FlashContext.signature: where the security byte that PRRGetSecurity reads
 * lies (valid once securityReady is set), and the boot block number. */
#define PRR_SIGNATURE_SECURITY_OFFSET 17
#define PRR_SIGNATURE_BOOT_BLOCK_OFFSET 18

/* Command-option bits (DeviceSetup.commandOptions, PRRFlshCmdOpt). */
#define PRR_OPT_BLANK_BEFORE_ERASE 0x01u
#define PRR_OPT_VERIFY 0x02u
#define PRR_OPT_SECURITY 0x04u
#define PRR_OPT_CHECKSUM 0x08u

/* securityFlags bits (DeviceSetup.securityFlags). */
#define PRR_SEC_DISABLE_PROGRAM 0x01u      /* clears device bit 2 */
#define PRR_SEC_DISABLE_BLOCK_ERASE 0x02u  /* clears device bit 1 */
#define PRR_SEC_DISABLE_CHIP_ERASE 0x04u   /* clears device bit 0 */
#define PRR_SEC_DISABLE_BOOT_REWRITE 0x10u /* clears device bit 4 */

/* RangeSelection.kind */
#define PRR_RANGE_CHIP 1u
#define PRR_RANGE_BLOCK 2u

/* deviceFlags bits of PrmRecord. */
#define PRR_FLAG_PRM_VERSION_4 0x1u      /* prmVersion >= 0x413 */
#define PRR_FLAG_EXTENDED_SIGNATURE 0x2u /* extended signature form */
#define PRR_FLAG_EXTCODE_40 0x4u
#define PRR_FLAG_MASK_NAME 0x10000u   /* display name masked with 'X' */
#define PRR_FLAG_NO_GEOMETRY 0x20000u /* no end address / geometry check */

/* ---------------------------------------------------------------------------
 * Parameter (PRM) record
 * ------------------------------------------------------------------------- */
#define PRR_MAX_ENTRIES 8
#define PRR_SLOT_COUNT 20
#define PRR_SEQUENCE_TABLE_SIZE 120
#define PRR_DATA_TABLE_SIZE 360
#define PRR_DEVICE_NAME_CHARS 31

typedef struct FlmdEntry {
    uint16_t flmdPresent;
    uint8_t flmdCode;
    uint8_t flmdIndex;
    float flmdValue;
} FlmdEntry;

typedef struct RangeEntry {
    uint16_t number;
    uint32_t start;
    uint32_t end;
} RangeEntry;

/* Parameter slots of a communication entry; each begins with the three header
 * bytes of its PMT line. A parameter that the line does not give stays zero. */
typedef struct PmtHeader {
    uint8_t lead, type, trail;
} PmtHeader;

typedef struct PmtSignature { /* type 16 */
    uint8_t lead, type, trail;
    uint8_t vendor, extcode, spec, devext;
    uint32_t endAddress;
    char deviceName[PRR_DEVICE_NAME_CHARS + 1];
} PmtSignature;

typedef struct PmtWords { /* types 0, 11, 12, 13, 14, 15, 17, 18: H4 values only */
    uint8_t lead, type, trail;
    uint16_t h4[12];
} PmtWords;

typedef struct PmtLong1 { /* types 2, 3, 4, 5: H8 then H4 values */
    uint8_t lead, type, trail;
    uint32_t h8;
    uint16_t h4[12];
} PmtLong1;

typedef struct PmtLong2 { /* types 6, 7: two H8 then H4 values */
    uint8_t lead, type, trail;
    uint32_t h8[2];
    uint16_t h4[9];
} PmtLong2;

typedef struct PmtTable { /* type 8 */
    uint8_t lead, type, trail;
    uint16_t skip[2]; /* sequence-table skip, data-table skip */
    uint32_t h8;
    uint16_t h4[4]; /* settle, status time-out, (unused), retry limit */
} PmtTable;

typedef struct PmtType1 {
    uint8_t lead, type, trail;
    int32_t count;
    double d4;
    uint16_t h4[12];
} PmtType1;

typedef struct PmtType19 {
    uint8_t lead, type, trail;
    double timeMs1;
    double timeMs2;
    double d4;
    double timeS;
    uint16_t h4a;
    uint16_t h2;
    uint16_t h4b;
} PmtType19;

typedef struct PmtType20 {
    uint8_t lead, type, trail;
    double timeS;
    uint16_t h4;
} PmtType20;

typedef struct PmtType21 {
    uint8_t lead, type, trail;
    double d4;
    uint16_t h4;
} PmtType21;

typedef union PmtSlot {
    PmtHeader header;
    PmtSignature signature;
    PmtWords words;
    PmtLong1 long1;
    PmtLong2 long2;
    PmtTable table;
    PmtType1 type1;
    PmtType19 type19;
    PmtType20 type20;
    PmtType21 type21;
} PmtSlot;

/* Slot order of a CommEntry by PMT type. */
enum PRRSlotIndex {
    PRR_SLOT_16 = 0,
    PRR_SLOT_17 = 1,
    PRR_SLOT_18 = 2,
    PRR_SLOT_19 = 3,
    PRR_SLOT_20 = 4,
    PRR_SLOT_21 = 5,
    PRR_SLOT_0 = 6,
    PRR_SLOT_1 = 7,
    PRR_SLOT_2 = 8,
    PRR_SLOT_3 = 9,
    PRR_SLOT_4 = 10,
    PRR_SLOT_5 = 11,
    PRR_SLOT_6 = 12,
    PRR_SLOT_7 = 13,
    PRR_SLOT_8 = 14,
    PRR_SLOT_11 = 15,
    PRR_SLOT_12 = 16,
    PRR_SLOT_13 = 17,
    PRR_SLOT_14 = 18,
    PRR_SLOT_15 = 19
};

typedef struct CommEntry {
    PmtSlot slots[PRR_SLOT_COUNT];
} CommEntry;

typedef struct PrmRecord {
    char ffverText[6];
    char fnameText[128];
    uint16_t prmVersion;
    char fnameSuffix[12];
    FlmdEntry flmd[16];
    int32_t blockCount;
    RangeEntry* blockTable;
    int32_t areaCount;
    RangeEntry* areaTable;
    uint8_t dbgsetValue;
    int32_t entryCount;
    CommEntry entries[PRR_MAX_ENTRIES];
    /* TYPSET */
    uint8_t typsetCode;
    float defaultMultiplyRate;
    double typsetClock;
    uint8_t typsetByte4;
    uint8_t typsetByte5;
    double typsetDecimal;
    double defaultFrequency;
    uint32_t typsetAddress1;
    uint32_t typsetAddress2;
    uint8_t typsetByte10;
    uint8_t defaultStartBlock;
    uint8_t defaultEndBlock;
    /* OPTSET */
    uint8_t optsetByte1;
    uint8_t optionBits;
    char optsetText1[126];
    char optsetText2[128];
    /* VOLSET */
    double volset1;
    double volset2;
    uint16_t volsetWords[7];
    double volset10;
    /* RANSET */
    double ranset1;
    double ranset2;
    double ranset4;
    double ranset3;
    double ranset6;
    double ranset7;
    double ranset8;
    double ranset9;
    uint8_t supportedCommands;
    /* tables */
    uint8_t sequenceTables[PRR_MAX_ENTRIES][PRR_SEQUENCE_TABLE_SIZE];
    uint8_t dataTables[PRR_MAX_ENTRIES][PRR_DATA_TABLE_SIZE];
    uint32_t sumValue;
    uint32_t deviceFlags;
} PrmRecord;

/* ---------------------------------------------------------------------------
 * Load image
 * ------------------------------------------------------------------------- */
#define PRR_RING_SIZE 1000
#define PRR_IMAGE_SIZE 0x200000u

typedef struct LoadProgressRecord {
    char text[256];
    int32_t phase; /* reader stage 1 to 5 */
    int32_t code;
    int32_t percent;
    int32_t scale;
    int32_t fileYear;
    int32_t fileMonth;
    int32_t fileDay;
    int32_t fileHour;
    int32_t fileMinute;
    int32_t fileSecond;
} LoadProgressRecord;

/* status values of LoadImage */
#define PRR_LOAD_READING 0
#define PRR_LOAD_COMPLETE 1
#define PRR_LOAD_FAILED 2

typedef struct LoadImage {
    uint8_t* imageData;
    char* fileBuffer;
    char path[256];
    char secondPath[256];
    uint32_t fileSize;
    int32_t status; /* written by the reader thread: read it atomically */
    uint32_t imageStart;
    uint32_t imageLength;
    PRRNotifyTarget* notifyWindow;
    uint32_t notifyMessage;
    void* readerThread; /* opaque */
    uint32_t readerThreadId;
    void* event; /* opaque */
    void* lock;  /* opaque */
    LoadProgressRecord progress[PRR_RING_SIZE];
    uint32_t readIndex;
    uint32_t writeIndex;
    uint16_t imageChecksum;
    uint32_t rangeStart;
    uint32_t rangeEnd;
    /* Library-owned and read-only for callers; appended after the fields
     * above, which keep their places. Set before status becomes
     * PRR_LOAD_FAILED, so they may be read once it is: failLine is the line
     * (counted from 1) of the record that failed the read, 0 when no record
     * is to blame (the file could not be read, no memory); failText says why
     * in one line, for a record "line <n>: <reason>", for example
     * "line 12: record checksum is 0x3C, the record's bytes give 0x3D".
     * Both stay 0 and empty while reading and after a complete read. */
    uint32_t failLine;
    char failText[256];
} LoadImage;

/* ---------------------------------------------------------------------------
 * Flash context
 * ------------------------------------------------------------------------- */
typedef struct DeviceSetup {
    double frequency;    /* target oscillator in MHz, 0.01 to 100 */
    double multiplyRate; /* device clock = frequency x multiplyRate */
    uint16_t port;       /* COM port number, 1-based */
    uint8_t speedSelect; /* the application's; not read by the library */
    uint8_t commandOptions;
    uint8_t securityFlags;
    uint32_t resetWord; /* the application's; not read by the library */
} DeviceSetup;

typedef struct RangeSelection {
    uint8_t kind; /* 1 whole chip, 2 block range */
    uint32_t startBlock;
    uint32_t endBlock;
    uint32_t showAddressWord; /* the application's; not read by the library */
} RangeSelection;

typedef struct ProgressRecord {
    char text[256];
    int32_t phase;
    int32_t code;
    int32_t percent;
    int32_t scale;
    uint8_t signatureBytes[4];
    char deviceName[20];
    uint16_t versionWord[2];
    uint16_t firmwareVersion[2];
} ProgressRecord;

typedef struct FlashContext {
    char label[256];
    PRRNotifyTarget* notifyWindow;
    uint32_t notifyMessage;
    LoadImage* image;
    void* workerThread; /* opaque: the library's worker state */
    uint32_t workerThreadId;
    void* event; /* opaque */
    void* lock;  /* opaque */
    /* The worker's: from here to wholeDevice the fields belong to the
     * library's worker thread. A front end writes none of them and reads only
     * what a field's comment allows; records are read through
     * PRRFlshGetProg. */
    ProgressRecord progress[PRR_RING_SIZE];
    uint32_t readIndex;
    uint32_t writeIndex;
    int32_t phase;
    int32_t step;
    uint32_t lastExchange;
    int32_t abortRequested;
    DeviceSetup setup;
    RangeSelection range;
    PrmRecord prm; /* the context's own copy; its tables are owned by the context */
    uint8_t options;
    uint8_t securityByte;
    intptr_t port; /* -1 while the port is closed */
    int32_t entryIndex;
    uint8_t firstBlock;
    uint8_t lastBlock;
    uint8_t commandBlock;
    int32_t retryCount;
    int32_t autoMode;
    int32_t eraseAfterBlank;
    int32_t standalone;
    /* data stream of program, verify and checksum */
    uint32_t currentAddress;
    uint32_t endAddress;
    uint32_t leadFillCount;
    uint32_t leadFillDone;
    uint32_t dataCount;
    uint32_t dataDone;
    uint32_t trailFillCount;
    uint32_t trailFillDone;
    uint32_t bytesSent; /* may be read once the command's chain has ended */
    uint32_t totalBytes;
    uint32_t dataPosition;  /* image position of the next data byte */
    uint8_t signature[256]; /* PRR_SIGNATURE_SECURITY_OFFSET: read once securityReady is set */
    uint8_t versionReply[6];
    char deviceName[11];
    uint16_t versionWord;
    uint16_t firmwareVersion;
    int32_t wholeDevice;
    int32_t securityReady; /* set by the worker: read it atomically */
    /* Added for front ends that must know when a command's whole chain has
     * ended: counts every return of the worker to idle after a thread message
     * (a sequence chain that ended, or a message that started none). It is
     * incremented after the chain's last record has been written and posted.
     * Read it atomically. */
    uint32_t idleCount;
    /* errno of the last port open that failed (0 when none): lets a front end
     * name the cause of "COM port open error" (EACCES: permissions). */
    int32_t portOpenErrno;
} FlashContext;

/* ---------------------------------------------------------------------------
 * Exports
 * ------------------------------------------------------------------------- */

/* Returns PRR_LIBRARY_VERSION. Thread-safe. */
TORV_API uint32_t PRRGetVersion(void);

/* Reads a PRM file. Returns a new record owned by the caller, or NULL when the
 * file cannot be opened or a keyword line fails. `flag` is not used.
 * Also sets the library-wide expected file checksum (PRRChecksumPRM). */
TORV_API PrmRecord* PRRReadPRM(const char* path, uint32_t flag);
/* Frees a record and its tables; NULL is ignored. */
TORV_API void PRRFreePRM(PrmRecord* record);
/* 1 when the file's CRC equals the checksum read by the last PRRReadPRM. */
TORV_API int32_t PRRChecksumPRM(const char* path, uint32_t flag);
/* 1 when every communication entry describes a supported signature. */
TORV_API int32_t PRRSupportCheckPRM(const PrmRecord* record);

/* Opens a load file (Intel HEX or S-record) and starts its reader thread.
 * Returns a handle owned by the caller until PRRHexClose, or NULL. The image
 * is usable once `status` is PRR_LOAD_COMPLETE. */
TORV_API LoadImage* PRRHexOpen(const char* path, PRRNotifyTarget* notifyWindow, uint32_t notifyMessage,
                               const char* secondPath);
/* Returns the ring slot at readIndex and advances it; NULL for NULL. */
TORV_API LoadProgressRecord* PRRHexGetProg(LoadImage* image);
/* Stops the reader thread and frees the handle; NULL is ignored. */
TORV_API void PRRHexClose(LoadImage* image);

/* Creates a flash context and its worker. Returns NULL on failure. The notify
 * target must outlive the context. */
TORV_API FlashContext* PRRFlshOpen(PRRNotifyTarget* notifyWindow, uint32_t notifyMessage, const char* label);
/* Ends the worker and frees the context. Returns 1 for NULL, else 0. */
TORV_API int32_t PRRFlshClose(FlashContext* context);

/* The flash command exports copy their arguments into the context under the
 * context lock, post the command to the worker and return at once: 0, or 1
 * for a NULL context. Results arrive as progress records. */
TORV_API int32_t PRRFlshReset(FlashContext* context, const DeviceSetup* setup, const PrmRecord* prm);
TORV_API int32_t PRRFlshCmdOpt(FlashContext* context, uint32_t options);
TORV_API int32_t PRRFlshEPV(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                            LoadImage* image, int32_t wholeDevice);
TORV_API int32_t PRRFlshBlnk(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                             int32_t wholeDevice);
TORV_API int32_t PRRFlshErase(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                              int32_t wholeDevice);
TORV_API int32_t PRRFlshProg(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                             LoadImage* image, int32_t wholeDevice);
TORV_API int32_t PRRFlshVerify(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                               LoadImage* image, int32_t wholeDevice);
TORV_API int32_t PRRFlshSecurity(FlashContext* context, const PrmRecord* prm, uint32_t unused1,
                                 uint32_t unused2);
TORV_API int32_t PRRFlshChecksum(FlashContext* context, const PrmRecord* prm, const RangeSelection* range,
                                 LoadImage* image);
TORV_API int32_t PRRFlshSigread(FlashContext* context, const PrmRecord* prm);
TORV_API int32_t PRRFlshAbort(FlashContext* context, const PrmRecord* prm);
TORV_API int32_t PRRGetSecurity(FlashContext* context, const PrmRecord* prm);

/* Returns the record at readIndex and advances readIndex; NULL for NULL. Call
 * once per notify message. A record stays valid for 1000 further records. */
TORV_API ProgressRecord* PRRFlshGetProg(FlashContext* context);

/* Appends one printf-formatted text (cut to 255 characters, no line end
 * added) to a file; a NULL file name does nothing. */
TORV_API void PRRLogWrite(const char* fileName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif /* TORVCTL_H */
