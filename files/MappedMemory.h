#pragma once

#include <cstddef>
#include <cstdint>

namespace files {

/// The size of a transparent huge page, in which a large buffer lies.
inline constexpr std::size_t hugePageSize = std::size_t(2) << 20;

/// Whether the system sets memory aside for a mapping when it is made, or only as it is written.
enum class Commitment { counted, reservedOnly };

/// Zeroed memory of at least size bytes, mapped from the system and starting on a huge-page
/// boundary. The system gives a page only when it is first written, so memory that nobody writes
/// costs nothing; from offset hugeFrom on it lies in transparent huge pages where the system offers
/// them, since faulting hundreds of megabytes in 4 KiB at a time costs more than filling them.
/// nullptr where nothing can be mapped.
std::uint8_t* mapMemory(std::size_t size, std::size_t hugeFrom, Commitment commitment);
/// Returns what mapMemory gave for the same size.
void unmapMemory(std::uint8_t* start, std::size_t size);

}
