// The audio step of start-up: the live sound gets its first capture device
// and input before the show starts.
#pragma once

void setupAudioDevices();
