#pragma once
// The parts of an operation's frame (its boundary, its request helpers) are inlined wherever
// they are used: they add no call between a public operation and the link it sends on, and a
// debugger shows the operation, the link's form and the send, nothing between.

#define VELMORA_FRAME inline __attribute__((always_inline))

/// The same for the body a frame function shared by several operations hands to
/// `runOperation`: `[&]() VELMORA_FRAME_BODY { ... }`.
#define VELMORA_FRAME_BODY __attribute__((always_inline))
