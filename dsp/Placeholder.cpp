namespace ravelox_dsp_placeholder {}
