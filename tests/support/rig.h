// The test rig of the module programs. One include gives all of it.
//
// Usage, for an end-to-end test of a module program:
//
//   #include "tests/support/rig.h"
//   using namespace qx::rig;
//   using namespace std::chrono_literals;
//   using qx::kit::Patient;
//
//   TEST(Vontar, ReadsTheClimatePage) {
//       Bench bench;                                    // scratch, environment, bus, adapter
//       ASSERT_TRUE(bench.ok()) << bench.why();
//       auto& px = bench.Add(std::make_unique<Px300Model>(0x80));  // sim/devices
//       Hub hub(bench);
//       ASSERT_TRUE(hub.Start()) << hub.why();
//       ASSERT_TRUE(hub.WaitForDevices({0x80})) << hub.lastReport();
//       const std::size_t mark = bench.recorder().messageCount();
//       Process vontar = StartModule({.program = "Vontar", .target = 0x80, .targetDefault = 0x80});
//       auto request = bench.recorder().WaitForMessage({.dgn = 0xEA00, .source = 0xF9},
//                                                      Patient(5s), mark);
//       ASSERT_TRUE(request);
//       EXPECT_TRUE(SameBytes(request->message.data, {0x00, 0xFF, 0x01}));
//       EXPECT_EQ(vontar.Stop(SIGTERM), 0);
//       EXPECT_EQ(hub.Stop(), 0);
//   }                                 // anything still running is killed, the folder removed
//
// The pieces:
//   Bench           tests/support/bench.h     scratch folder, environment, running segment
//                                             (ZT-series or USB-CAN adapter), vehicle, models
//   Hub             tests/support/hub.h       Quexarion: settings, start, "devs", "slots", stop
//   Process         tests/support/process.h   any program: own group, pipes, exit code, time
//   StartModule     tests/support/launcher.h  a module program started as the hub starts it;
//   WriteModuleFile                           a module file for the hub's list, and
//   RunSelectedModuleScript (hub.h)           the window script that runs it from the list
//   FrameRecorder   tests/support/recorder.h  every frame and message (long ones reassembled),
//                                             filters, bounded waits, SameBytes with hex
//   SlotClient      tests/support/slot_client.h  the mailslot protocol as a module speaks it
//   ConsoleClient   tests/support/console.h   the developer console; DevsReport, SlotClients
//   FakePrompter,   tests/support/fake_prompts.h  the prompts of platform/prompts.h answered
//   FakeFileChooser                           from a script; an unanswered one fails the test
//   kit::ReadFile,  tests/kit/files.h         whole files: logs and clone files read,
//   kit::WriteFile                            scripts written
//   kit::WaitUntil  tests/kit/wait.h          bounded waits; kit::Patient() stretches a
//                                             bound under the sanitizers
// Device models: sim/device_model.h (base), sim/devices/ (one per device).
// Windows in the test process: tests/support/ui/ (offscreen fixture).
//
// Rules the rig keeps so tests stay sound: no fixed sleeps (wait on a
// condition with a bound); every process in its own group, ended by its
// destructor even after a failed assertion; every box and file dialog
// through the fakes; models and recorder each under one lock (tests using
// the rig carry the CTest label `threaded`); the environment and files of
// a test live in the bench's scratch folder and are undone at its end.
#pragma once

#include "tests/kit/files.h"
#include "tests/kit/wait.h"
#include "tests/support/bench.h"
#include "tests/support/console.h"
#include "tests/support/fake_prompts.h"
#include "tests/support/hub.h"
#include "tests/support/launcher.h"
#include "tests/support/process.h"
#include "tests/support/recorder.h"
#include "tests/support/slot_client.h"
