// The print job: the escape handlers that open, close and abort it, the
// job state through which spooler errors reach GDI, the spool buffer every
// printer byte passes through, and the page framing.
#pragma once
#include <cstdint>

#include "core/device.h"
#include "platform/gdi/gdi.h"

// Escape numbers, as CONTROL receives them.
constexpr int16_t NEWFRAME = 1;
constexpr int16_t ABORTDOC = 2;
constexpr int16_t NEXTBAND = 3;
constexpr int16_t QUERYESCSUPPORT = 8;
constexpr int16_t SETABORTPROC = 9;
constexpr int16_t STARTDOC = 10;
constexpr int16_t ENDDOC = 11;
constexpr int16_t GETPHYSPAGESIZE = 12;
constexpr int16_t GETPRINTINGOFFSET = 13;

// pdJobState: JOB_NONE with no job, JOB_OK while the job is open and every
// spooler call has succeeded, otherwise the error of the call that failed.
constexpr int16_t JOB_NONE = 0;
constexpr int16_t JOB_OK = 1;

// The job state after a spooler call that did not return its success value.
// A count or status that is not negative would read as success to GDI (and 1
// as a healthy job), so it is reported as a general spooler error instead.
constexpr int16_t FailureState(int16_t result) { return result < 0 ? result : SP_ERROR; }

// The escape handlers. Pointer arguments are the CONTROL call's lpInData or
// lpOutData; a handler that needs one and gets a null pointer returns 0 and
// changes nothing.
int16_t NewFrame(PDEVICE* pdevice);                             // pdJobState
int16_t AbortDoc(PDEVICE* pdevice);                             // 1
int16_t QueryEscSupport(PDEVICE* pdevice, const void* escape);  // 1 or 0
int16_t SetAbortProc(PDEVICE* pdevice, const void* dc);         // 1
int16_t StartDoc(PDEVICE* pdevice, const void* title);          // 1 or -1
int16_t EndDoc(PDEVICE* pdevice);  // 1, or why the open job could not be submitted
int16_t GetPhysPageSize(PDEVICE* pdevice, void* point);    // 1
int16_t GetPrintingOffset(PDEVICE* pdevice, void* point);  // 1

// Appends count bytes to the spool buffer, writing it out whenever it is full
// and more bytes wait. Nothing happens for a count of 0 or less or when the
// job is not healthy; a failed write shows in pdJobState.
void SpoolBytes(PDEVICE* pdevice, const void* bytes, int16_t count);
// Writes the waiting bytes to the spool page. Returns the spooler's result,
// or 0 when nothing waits or the job is not healthy. Bytes that fail to go
// are dropped.
int16_t FlushSpool(PDEVICE* pdevice);
// Empties rect, deletes the job if there is one, and returns pdJobState.
int16_t DropJob(PDEVICE* pdevice, RECT* rect);

// The commands that start a page, and those that end it.
void SendPageSetup(PDEVICE* pdevice);
void SendPageEnd(PDEVICE* pdevice);
// Sends the page end, flushes and ends the spool page, when the job is healthy.
void ClosePage(PDEVICE* pdevice);
