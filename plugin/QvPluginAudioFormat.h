#pragma once
// The plug-in build's default audio format, kept for the whole process: 44100 Hz, 2 channels,
// 1024 frames, 6 buffers until a device says otherwise. Once a host-driven device is installed its
// engine rate is the answer, so recordings made at a host's 48000 Hz do not claim 44100.

// The format query the plug-in installs in place of the platform's (see setAudioDeviceFactory).
void getPluginAudioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers);
// What the toolkit device factory was given, and the rate the sound card then accepted.
void notePluginAudioFormat(int rate, int channels, int frames, int buffers);
void notePluginAudioRate(int rate);
// The host-driven device's engine rate; 0 when none is installed.
void setPluginEngineRate(int rate);
// Back to 44100, 2, 1024, 6 with no engine rate (tests).
void resetPluginAudioFormat();
