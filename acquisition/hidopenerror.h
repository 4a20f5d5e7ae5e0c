#pragma once

// Why a HID device could not be opened, as far as the platform tells.
enum class HidOpenError
{
    None,             // opened
    NotFound,         // no device with the ids is attached (or none is visible to this user)
    PermissionDenied, // attached, but this user may not open it
    Busy,             // attached, but claimed by another program or driver
    Failed,           // attached, but opening or setting it up failed for another reason
    Unknown           // the backend cannot tell
};
