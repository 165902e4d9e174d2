/*
 * libtrellane: factory test bookkeeping on the persistent /efs partition.
 *
 * Every function runs synchronously on the caller's thread and reports
 * failures only through the log channels (main log "AT_Quennel", radio log
 * buffer "ATQ", and the UART set in gUartFd). Nothing returns an error code.
 * The library keeps static buffers and takes no locks: call it from one
 * thread at a time.
 */
#ifndef TRELLANE_H_
#define TRELLANE_H_

#if defined(__GNUC__)
#define TRELLANE_EXPORT __attribute__((visibility("default")))
#define TRELLANE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define TRELLANE_EXPORT
#define TRELLANE_PRINTF(fmt, args)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * UART verbosity: 0 sends nothing to the UART, 1 sends error messages
 * (priority 6), 2 and above send error and debug (priority 3) messages.
 * Read afresh for every message; the library never writes it. Initially 0.
 */
TRELLANE_EXPORT extern unsigned int gPrintLogLevel;

/*
 * Descriptor of the host's UART, or a negative value for none. The library
 * only writes to it; it never opens, closes or checks it. Initially -1.
 */
TRELLANE_EXPORT extern int gUartFd;

/*
 * Writes text over the start of path and flushes it to storage before the
 * file is closed. First makes sure "/efs/FactoryApp" exists (mode 0775,
 * owner 1000:1000); when it cannot be made the call gives up silently and
 * touches nothing. A non-empty text overwrites the file from offset 0 and
 * leaves any longer tail in place; only the empty text truncates. A failed
 * open is logged at priority 3, a short write or failed fsync at priority 6.
 * Once the file was opened, echo (when not null; it must hold text and its
 * NUL) receives a copy of text, even after a short write or failed fsync.
 */
TRELLANE_EXPORT void SetTextToFilenVerify(const char* path, const char* text, char* echo);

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
