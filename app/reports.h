// One-shot console reports started from the main window: the example run and the
// self test.
#pragma once

// Fills the statistics with a fixed synthetic sequence of three frames for four cores,
// printing each frame ("Show example data").
void run_example();

// Two real readings 200 ms apart and one frame from their difference. 0 on success,
// 1 when /proc/stat cannot be read. On success the sampler's baseline moves to the second
// reading.
int selftest();

// The "Run selftest" action: selftest() and its verdict on the status line.
void run_selftest_action();
