#pragma once
// The process heap. Every command lane, request worker and loop is a thread
// of its own, and glibc gives each thread that meets a busy arena an arena
// of its own, up to eight per core: a busy client ends with scores of them,
// each keeping the memory its largest call freed. The arenas are bounded
// once at start, wide blocks are mapped apart (freed, they go back at once),
// and what the calls freed goes back to the system once the client has been
// quiet for a moment.

namespace qzn {

// Bounds the heap's arenas and maps its wide blocks apart; called first
// thing in main, before any thread.
void bound_heap_arenas();

// Gives the heap's free memory back now: after a refusal that freed the
// most a call may take, before the next such body lands in another arena.
void release_heap_now();

// Asks for the heap's free memory to go back to the system once no call
// has asked for a second (under calls that never stop, every 15 seconds):
// called as work that may have freed much of it ends. Cheap; never waits.
void release_heap_when_quiet();

}  // namespace qzn
