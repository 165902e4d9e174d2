/* SPDX-License-Identifier: Apache-2.0 */
/*
 * libtrellane: factory test bookkeeping on the persistent /efs partition.
 *
 * Every function runs synchronously on the caller's thread and reports
 * failures only through the log channels (main log "AT_Quennel", radio log
 * buffer "ATQ", and the UART set in gUartFd), each message at
 * ANDROID_LOG_DEBUG (3) or ANDROID_LOG_ERROR (6). Nothing returns an error
 * code. The library keeps static buffers and takes no locks: call it from one
 * thread at a time.
 *
 * Only an NV file that is not there (ENOENT, ENOTDIR) is recreated with its
 * default. One that is there but does not open (no access, a link loop, no
 * descriptor left, an I/O error), or whose read call fails, is reported at
 * ANDROID_LOG_ERROR (6): nothing is restored over it, rebuilt from it or
 * written back from what was read. The writes of a caller's whole text
 * (SetFullTestNV, SetFullFdata, DelHistNv, SetTextToFilenVerify) depend on no
 * such read and are made all the same.
 */
#ifndef TRELLANE_H_
#define TRELLANE_H_

/* The library's version; the major number is its soname's (libtrellane.so.1). */
#define TRELLANE_VERSION_MAJOR 1
#define TRELLANE_VERSION_MINOR 0
#define TRELLANE_VERSION_PATCH 0

#if defined(__GNUC__)
#define TRELLANE_EXPORT __attribute__((visibility("default")))
#define TRELLANE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TRELLANE_EXPORT
#define TRELLANE_PRINTF(fmt, args)
#endif

/*
 * Sizes of the callers' buffers, each the most characters the library puts
 * there plus the NUL. A read of one item or flag loads the whole file into
 * the caller's buffer first: GetTestNV takes TRELLANE_TEST_NV_SIZE bytes and
 * GetFdata TRELLANE_FDATA_SIZE, however short the answer.
 */
#define TRELLANE_TEST_NV_SIZE 271 /* the Test NV: 90 entries of 3 characters */
#define TRELLANE_HIST_NV_SIZE 181 /* the History NV: the last 60 entries */
#define TRELLANE_FDATA_SIZE 5     /* the Fdata: 4 flags */
#define TRELLANE_SET_OUT_SIZE 2   /* out of SetTestNV and SetFdata: the character stored */
/* The earlier name of TRELLANE_SET_OUT_SIZE, kept so that callers using it
 * still compile; it is not the size of GetTestNV's or GetFdata's buffer. */
#define TRELLANE_RESULT_SIZE TRELLANE_SET_OUT_SIZE

#ifdef __cplusplus
extern "C" {
#endif

/*
 * UART verbosity: 0 sends nothing to the UART, 1 sends ANDROID_LOG_ERROR (6)
 * messages, 2 and above send those and ANDROID_LOG_DEBUG (3) ones. Read
 * afresh for every message; the library never writes it. Initially 0.
 */
TRELLANE_EXPORT extern unsigned int gPrintLogLevel;

/*
 * Descriptor of the host's UART (0 or more), or a negative value for none. The
 * library only writes to it; it never opens, closes or checks it. Initially -1.
 */
TRELLANE_EXPORT extern int gUartFd;

/*
 * Writes text over the start of path and flushes it to storage before the
 * file is closed. First makes sure "/efs/FactoryApp" exists: one that is there
 * is used as it is (its owner and mode untouched, even when its stat fails);
 * a missing one is made with mode 0775 and owner 1000:1000, and when it
 * cannot be made, or given that owner, the call gives up silently and writes
 * nothing. A non-empty text overwrites the file from offset 0 and leaves any
 * longer tail in place; only the empty text truncates. A failed open is
 * logged at ANDROID_LOG_DEBUG (3), a short write or failed fsync at
 * ANDROID_LOG_ERROR (6). Once the file was opened, echo (when not null; it
 * must hold text and its NUL) receives a copy of text, even after a short
 * write or failed fsync. A file that was not there is created (mode 0775) and
 * its directory flushed too, so that it is in its directory when the call
 * returns.
 */
TRELLANE_EXPORT void SetTextToFilenVerify(const char* path, const char* text, char* echo);

/*
 * Reads at most maxLength bytes of path into buffer, which must hold maxLength
 * + 1 bytes, and ends the text with a NUL. A file that is not there (ENOENT,
 * ENOTDIR) is handed to the default restoration: the Test NV (the default
 * record with the History NV's entries replayed), History NV, Fdata and MPS
 * code files are recreated whole with their defaults, and at most maxLength
 * characters of that content and a NUL are copied into buffer; any other path
 * only logs the restoration's message and leaves buffer untouched. One of
 * those four files that is there but does not open, or any read call that
 * fails, is logged at ANDROID_LOG_ERROR (6) and restores nothing; buffer
 * holds what came before the error (the empty text for a failed open). For
 * exactly "/efs/FactoryApp/test_nv", a text read shorter than min(maxLength,
 * 270) is reported at ANDROID_LOG_ERROR (6) and the file is rebuilt from the
 * History NV; buffer keeps the text read. Other texts are given as read (a
 * short Fdata is not completed here). A null buffer only logs "GetText
 * Error.. dist ptr is null."; a negative maxLength reads nothing, gives the
 * empty text and is logged at ANDROID_LOG_DEBUG (3).
 */
TRELLANE_EXPORT void GetText(const char* path, int maxLength, char* buffer);

/*
 * Rebuilds the Test NV from the History NV: the default record 01N02N...90N
 * with the entries of the History NV replayed oldest first (items 1 to 90
 * only), written over the first 270 bytes of the file. A missing History NV is
 * recreated empty first; one that is there but does not open, or whose read
 * call fails, is reported and rebuilds nothing. Always ends with the
 * ANDROID_LOG_DEBUG (3) message "RecoverTestNVByUsingHistNV : recover(...) :
 * <record>", with the record it set out to write, or the empty text when it
 * gave up before opening the file.
 */
TRELLANE_EXPORT void RecoverTestNVByUsingHistNV(void);

/*
 * Gives the result character of item (1 to 90) as a one-character text in
 * buffer, which must be TRELLANE_TEST_NV_SIZE (271) bytes even for this one
 * character: the whole Test NV is loaded into it first (restored when missing,
 * rebuilt in the file when not 270 characters long). An item past the end of
 * a short record, a Test NV that is there but does not open (reported) and a
 * missing one that cannot be restored give the empty text. Any other item
 * returns at once, silently; a null buffer only logs.
 */
TRELLANE_EXPORT void GetTestNV(int item, char* buffer);

/*
 * Loads the Test NV text (at most 270 characters) into buffer
 * (TRELLANE_TEST_NV_SIZE bytes), with restoration and the length test as
 * GetTestNV. After a rebuild buffer holds the text as read, not the rebuilt
 * record. A null buffer only logs.
 */
TRELLANE_EXPORT void GetFullTestNV(char* buffer);

/* An expanded NV is not supported: always 0, with no file access. */
TRELLANE_EXPORT int supportExpandedNV(void);

/*
 * Records a test result. text (writable, not null: a string literal crashes
 * the call) is upper-cased in place and its first character forms the entry
 * "%02d%c" with item, logged as "temp : <entry>" at ANDROID_LOG_ERROR (6) and
 * appended to the History NV first. Items 1 to 90: the 3 characters are
 * written in place at 3 * (item - 1) of an existing Test NV (never created;
 * failures are logged at ANDROID_LOG_ERROR (6)) and out
 * (TRELLANE_SET_OUT_SIZE bytes) receives the result character. 98 and 99: the
 * Test NV is rewritten as the default record keeping items 1-3 or 1-6 as read
 * (not rewritten when it is there but does not open, or its read call fails);
 * out receives "P". 0 and 91 to 97: History NV only; out untouched. An item
 * below 0 or above 99, or an empty text, is refused with an ANDROID_LOG_ERROR
 * (6) message and changes nothing.
 */
TRELLANE_EXPORT void SetTestNV(int item, char* text, char* out);

/*
 * Replaces the start of the Test NV with the first 270 characters of record
 * (fewer when it is shorter; the stored tail stays). The Test NV is loaded
 * first, so a missing one is restored and a damaged one rebuilt before the
 * write; one that is there but does not open is reported and then written
 * over all the same. An empty record truncates the file.
 */
TRELLANE_EXPORT void SetFullTestNV(const char* record);

/*
 * Brings the History NV, the Fdata and the Test NV into a usable state, in
 * that order: each that is not there is recreated with its default (one that
 * is there but does not open is reported, not recreated), an Fdata shorter
 * than four flags is completed from "N0NN" and a Test NV of the wrong length
 * is rebuilt. Then gives all three mode 0775 and owner 1000:1001; those
 * results are not reported.
 */
TRELLANE_EXPORT void InitTestNVFiles(void);

/*
 * Appends entry (normally 3 characters) after the stored History NV. The
 * window holds 180 characters: a full window drops its oldest entry, and
 * further whole entries are dropped from the front until the entry fits. An
 * entry longer than 180 characters is refused with an ANDROID_LOG_ERROR (6)
 * message. A missing History NV is recreated empty and the entry appended; one
 * that is there but does not open, or whose read call fails, is reported and
 * not written.
 */
TRELLANE_EXPORT void AppendHistory(const char* entry);

/*
 * Reads the History NV (at most 180 characters) into buffer
 * (TRELLANE_HIST_NV_SIZE bytes); a missing file is recreated empty, one that
 * is there but does not open is reported and gives the empty text. A null
 * buffer only logs.
 */
TRELLANE_EXPORT void GetFullHistNv(char* buffer);

/*
 * Empties the History NV without reading it. out (1 byte, or null) receives
 * the empty text once the file was opened.
 */
TRELLANE_EXPORT void DelHistNv(char* out);

/*
 * Gives Fdata flag index (1 to 4) as a one-character text in buffer, which
 * must be TRELLANE_FDATA_SIZE (5) bytes: the whole Fdata is loaded into it
 * first. A missing file is restored to "N0NN". A stored text shorter than four
 * flags is reported at ANDROID_LOG_ERROR (6) with its length, its missing
 * flags read as their defaults ("N0NN" position by position) and the completed
 * Fdata written back. A file that is there but does not open (reported), or a
 * missing one that cannot be restored, gives the empty text. A bad index only
 * logs "GetFdata: idx was wrong"; a null buffer only logs.
 */
TRELLANE_EXPORT void GetFdata(int index, char* buffer);

/*
 * Stores the first character of value (as given, any case) as flag index (1
 * to 4). The Fdata is read first: a missing one is restored to "N0NN", a
 * stored text shorter than four flags is reported as GetFdata reports it and
 * completed from "N0NN", so that the write stores all four; when the
 * restoration gave up, the flags before index take their defaults. out
 * (TRELLANE_SET_OUT_SIZE bytes) receives the flag even when the write gave
 * up. An Fdata that is there but does not open, or whose read call fails, is
 * reported and not written. A bad index only logs "SetFdata: idx was wrong";
 * an empty value is refused at ANDROID_LOG_DEBUG (3).
 */
TRELLANE_EXPORT void SetFdata(int index, const char* value, char* out);

/*
 * Reads the Fdata (at most 4 characters) into buffer (TRELLANE_FDATA_SIZE
 * bytes); a missing file is restored to "N0NN", a shorter text completed and
 * written back as GetFdata does, and one that is there but does not open is
 * reported and gives the empty text. A null buffer only logs.
 */
TRELLANE_EXPORT void GetFullFdata(char* buffer);

/*
 * Writes the first 4 characters of text over the start of the Fdata without
 * reading it first; the empty text empties the file. text must be writable
 * (not null): once the file was opened, text is cut to what was stored, so a
 * string literal crashes the call, as it would SetTestNV's.
 */
TRELLANE_EXPORT void SetFullFdata(char* text);

/*
 * Formats a message into a 4096-byte line, cut at 4093 characters, adds CR LF
 * and writes it once to gUartFd when that is 0 or more. Write errors are
 * ignored.
 */
TRELLANE_EXPORT void LogPrintUart(const char* format, ...) TRELLANE_PRINTF(1, 2);

/*
 * Maps the system property "ro.debug_level" to a UART level on the scale of
 * gPrintLogLevel: "0x4f4c" gives 0, "0x4948" gives 2, "0x494d", an unset
 * property and any other text give 1. Does not change gPrintLogLevel.
 */
TRELLANE_EXPORT int GetLogLevel(void);

#ifdef __cplusplus
}
#endif

#endif /* TRELLANE_H_ */
