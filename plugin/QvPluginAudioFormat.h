#pragma once
// The plug-in build's default audio format, kept for the whole process: 44100 Hz, 2 channels,
// 1024 frames, 6 buffers until a toolkit device says otherwise. A core with a host-driven device
// installed hears its own engine rate instead (QssContext::audioFormat), so two instances at
// different rates each keep theirs and one going leaves the other's.

// The format query the plug-in installs in place of the platform's (see setAudioDeviceFactory).
void getPluginAudioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers);
// What the toolkit device factory was given, and the rate the sound card then accepted.
void notePluginAudioFormat(int rate, int channels, int frames, int buffers);
void notePluginAudioRate(int rate);
// Back to 44100, 2, 1024, 6 (tests).
void resetPluginAudioFormat();
