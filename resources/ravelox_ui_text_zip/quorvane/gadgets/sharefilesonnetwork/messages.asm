; the network sharing dialog
1 "Share Files On Network"
2 "Cancel"
3 "Share files: While an address shows above, other computers on your local network can see and copy your Ravelox files. Close this dialog to stop sharing. \n- From Ravelox on another computer: select Menu > Import > Files Via Local Network and follow the instructions. \n- From a web browser on another computer on the same network: type the address above into the browser's address bar, then select the files you want and save them, for example to your Ravelox User_Content folder."
4 "Ravelox share address:"
5 "OK"
6 "Waiting..."
