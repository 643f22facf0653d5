#pragma once

namespace orvex {

// Copies the firmware's measured-boot event log for the kernel, if there is one. What is measured from then on, the
// firmware adds to its final-events table. Never stops the boot.
void capture_measurement_log();

} // namespace orvex
