// How the programs take their storage from the system.
#pragma once

namespace common {

// Frees what a container holds, its capacity too: assigning {} to a
// vector empties it but keeps its storage.
template <typename Container>
void release(Container& container) {
  Container().swap(container);
}

// Makes large blocks (from 128 KiB on) be mapped one by one and given back
// to the system as soon as they are freed. A program that frees one
// structure before it builds the next then holds at its peak what it
// keeps, not also the freed blocks the allocator would keep for reuse.
// Called once, at the start of main.
void give_back_large_blocks();

// Makes every thread take its small blocks from the one heap of the
// program: under glibc each thread that allocates at the same time as
// another gets a heap of its own, which reserves 64 MiB of address space.
// For a program whose threads allocate little. Called once, at the start
// of main.
void share_one_heap();

}  // namespace common
