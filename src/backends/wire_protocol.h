// The requests of the simulator socket. A request is a message frame holding a
// map {"op": NAME, ...fields}; the reply is one message frame, a map, and for
// a capture with an image a bytes frame of its pixels after it. A request the
// server cannot take gets {"fault": text} and the connection stays usable,
// except after a frame too large to skip, which closes it.
//
//   op                     fields                          reply
//   hello                  proto                           proto, pid
//   axTrusted              -                               v: bool
//   axTrustedWithPrompt    -                               v: bool
//   applicationElement     pid                             v: token
//   copyAttribute          el, name                        r: [err, value]
//   copyAttributes         el, names: [name...]            r: [[err, value]...]
//   copySubtree            names, max, notEntered, pauses, nodes: [[token, [read...]]...],
//                          elements, bytes, ms, frames, met, kept?; or unknownRead
//                          read?, taken?, resume?          (wire_subtree.h)
//   copyActionNames        el                              err, names
//   performAction          el, action                      err
//   setAttribute           el, name, value                 err
//   runningApplications    bundleId                        apps: [app...]
//   bundleInfo             url                             v?: any
//   frontmostBundleId      -                               v?: string
//   sessionDictionary      -                               v?: any
//   secondsSinceLastInput  -                               v: number
//   onScreenWindowList     -                               v?: any
//   postKeyEvent           pid, code, down, flags?         -
//   screenCapturePreflight -                               v: bool
//   screenCaptureRequest   -                               v: bool
//   shareableContent       -                               error?, windows
//   pixelScale             window                          v: number
//   captureWindow          window, width, height           error?, width, height (+ pixels)
//   sleepMicros            micros                          -
//   control                request                         v: the control reply
//
// "v?" is absent for the platform's nullopt. Values, reads, apps and windows
// are written as wire_codec.h describes; tokens are unsigned, 0 for no element.
#pragma once

#include <cstdint>

namespace dunlin::wire {

inline constexpr std::int64_t protocolVersion = 1;

}  // namespace dunlin::wire
