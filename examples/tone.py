# The README's example: the bundled analysis read, prepared, converted and
# rendered from Python, and saved with the standard library's wave module.
import wave
import numpy as np
import trackmill

analysis = trackmill.read_sdif("examples/tone.sdif")      # partials: (n, 5) float64 arrays
prepared = trackmill.prepare("examples/tone.sdif", fade=5)  # trackmill-prepare, in memory
samples = trackmill.render(trackmill.convert(prepared.sdif).kvb)  # as --bits 32f writes them
with wave.open("tone.wav", "wb") as sound:
    sound.setnchannels(1), sound.setsampwidth(2), sound.setframerate(44100)
    sound.writeframes((samples * 32767).round().astype("<i2").tobytes())
print(f"{len(analysis.partials)} partials, {len(samples) / 44100:.2f} s in tone.wav")
