#pragma once
// Types of the core library that the player's public headers name. They are
// declared here so the headers stay light; include the core headers where the
// types are used.

namespace cmn {
class VellEvent;
}

namespace CL {
class Editor;
class SongLog;
class Osc;
class NetworkPath;
class OutputPath;
struct SkippedLog;
}  // namespace CL

namespace TL {
struct BarsBeats;
class Timeline;
template <typename T>
class TimelineSequence;
}  // namespace TL

namespace kit {
struct NumericStringCompare;
}
