#pragma once
#include "PluginCore/PluginEvent.h"

namespace FB {

// Sent by a source to a sink when the sink is added to it.
class AttachedEvent : public PluginEvent {};

// Sent by a source to a sink when the sink is removed from it.
class DetachedEvent : public PluginEvent {};

}  // namespace FB
