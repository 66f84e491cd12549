// One sample of a camera-motion ("camm") track, as bytes and back.
#pragma once

namespace vistamo::motion {}
