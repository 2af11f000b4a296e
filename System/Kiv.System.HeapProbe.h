// Heap probe: catches uses of memory after its release. This program does not replace the
// memory manager or read freed memory itself; AddressSanitizer does the checking in the
// build configured with -DDORVANE_SANITIZE=address. This module keeps the probe's
// switches (KIV_HEAP_PROBE, KIV_HEAP_PROBE_SELFTEST), its quarantine sizing, its run-log
// lines and its limit of 50 written findings.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The quarantine for a requested size n: the smallest power of two not below n when n > 1,
// else 16,384; at most 16,777,216.
[[nodiscard]] int HeapProbeQuarantineSize(std::int64_t n) noexcept;

// True in the AddressSanitizer build, the only one that checks released memory.
[[nodiscard]] bool HeapProbeChecksMemory() noexcept;

// Arms the probe with a quarantine of at least n entries and writes "heap probe armed:
// quarantine N entries" to the run log, followed, in a build without AddressSanitizer, by a
// line saying that released memory is not checked. Does nothing when already armed.
void ArmHeapProbe(std::int64_t n);
void DisarmHeapProbe();
[[nodiscard]] bool HeapProbeArmed() noexcept;
// The quarantine the probe was armed with, 0 while unarmed.
[[nodiscard]] int HeapProbeQuarantine() noexcept;

// Writes one finding (the checker's report text) to the run log under a heading; the 51st
// writes "=== that is 50 findings; the rest of this run is not being written down ===" and
// later ones nothing. Allocates nothing and takes no lock: the checker calls it while it
// reports. Any thread.
void WriteHeapProbeFinding(const char* report, std::size_t size) noexcept;

// 16 lower-case hexadecimal digits.
[[nodiscard]] QString HexWord(std::uint64_t value);

// When armed in the AddressSanitizer build: provokes the two findings of the self-test (a
// virtual call through a released object, and a write through a pointer read from one),
// each in a forked child that the checker stops, so this process never touches released
// memory. Answers how many children reported a finding (0 in other builds or unarmed).
int HeapProbeSelfTest();
// HeapProbeSelfTest when KIV_HEAP_PROBE_SELFTEST is set and not empty; else 0. For the
// program's start-up.
int RunHeapProbeSelfTestIfAsked();

// Module steps. Initialization arms the probe when KIV_HEAP_PROBE is set and not empty,
// with its trimmed value read as an integer (0 when it is not one). Finalization disarms.
void InitializeHeapProbe();
void FinalizeHeapProbe();
