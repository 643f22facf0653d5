#pragma once

namespace orvex {

// Stops the devices behind PCI bridges from writing to memory before the kernel has an IOMMU in their way. Prints
// what goes wrong, and never stops the boot.
void quiesce_pci_bridges();

} // namespace orvex
