; the recent files
1 "Recent Files"
2 "Open..."
3 "Cancel"
