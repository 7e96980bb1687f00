; the microphone recording dialog
50 "Live Rec"
187 "Delete"
277 "Clipboard"
299 "Rename"
411 "Preview"
455 "Settings"
478 "Mic Rec."
543 "All Recordings"
