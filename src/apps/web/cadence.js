// Which frame each display refresh shows on the page: the window's cadence (refresh_clock.h's
// FrameCadence) for requestAnimationFrame. The show makes 70.086 frames a second; at 60 Hz each
// refresh shows the newest frame due by it, which leaves out 1 frame in 7, evenly (never two in
// a row, none twice); at 120 and 144 Hz a frame stays for a fixed pattern of refreshes. The frame
// due at the speaker wobbles by milliseconds (the output's quantum and latency), so the place
// advances by exactly the refresh's share of VGA frames from one animation frame to the next and
// is drawn only slowly towards what the speaker says; half a frame off, it follows at once.
'use strict';

class RetraceCadence {
  constructor() {
    this.known = false;
    this.lastRefreshNs = 0;
    this.place = 0;
    this.rate = 1;  // the speaker's clock against the display's
  }

  // At the animation frame of `refreshNs` (its timestamp, in ns), with the speaker at the show's
  // moment `heardNs`: the retrace whose frame to show.
  frameFor(refreshNs, heardNs) {
    const said = (heardNs - RetraceCadence.kFirstScanOutNs) / RetraceCadence.kFrameNs;
    if (this.known && refreshNs > this.lastRefreshNs) {
      const advanced =
          this.place + this.rate * (refreshNs - this.lastRefreshNs) / RetraceCadence.kFrameNs;
      const error = said - advanced;
      if (Math.abs(error) < 1 / 2) {
        this.place = advanced + error / RetraceCadence.kPull;
        this.rate += error / RetraceCadence.kRatePull;
        this.lastRefreshNs = refreshNs;
        return Math.max(0, Math.floor(this.place));
      }
    } else if (this.known && refreshNs === this.lastRefreshNs) {
      return Math.max(0, Math.floor(this.place));
    }
    this.known = true;
    this.lastRefreshNs = refreshNs;
    this.place = said;
    this.rate = 1;
    return Math.max(0, Math.floor(this.place));
  }
}
// A VGA frame, 359,200 dots at 25.175 MHz, and the scan-out of frame 0 (37 lines after its
// retrace began): frame n is due at kFirstScanOutNs + n kFrameNs.
RetraceCadence.kFrameNs = 359200 * 1e9 / 25175000;
RetraceCadence.kFirstScanOutNs = 37 * 800 * 1e9 / 25175000;
// Each animation frame the place moves this part of the way to the speaker's (four seconds to
// follow it), and its pace this part of the error: a drift of the audio clock against the
// display's is learnt, so the place does not lag.
RetraceCadence.kPull = 256;
RetraceCadence.kRatePull = 65536;

if (typeof module !== 'undefined') module.exports = RetraceCadence;
