; the settings page
1 "Audio Output"
2 "Full content names"
3 "Auto-preview"
5 "Sample Frames"
6 "Block Count"
7 "Settings"
8 "OK"
9 "Cancel"
