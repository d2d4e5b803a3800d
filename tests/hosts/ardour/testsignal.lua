ardour {
	["type"]    = "dsp",
	name        = "Zorvath Harness Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Zorvath",
	description = [[Deterministic stereo test signal for the Ardour harness: two sines per channel and a little noise from a fixed-seed generator, replacing the input. The harness bounces it into a region, since ardour7-lua cannot import audio files.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local rate = 48000
local n = 0        -- frames since the instance started
local seed = 12345 -- integer arithmetic: the same sequence on every run

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	for s = 1, n_samples do
		seed = (seed * 1103515245 + 12345) % 2147483648
		local noise = (seed / 2147483648 - 0.5) * 0.1
		local t = n / rate
		left[s] = 0.3 * math.sin (2 * math.pi * 440 * t) + 0.2 * math.sin (2 * math.pi * 1234.5 * t) + noise
		right[s] = 0.25 * math.sin (2 * math.pi * 330 * t) + 0.2 * math.sin (2 * math.pi * 2345.6 * t) - noise
		n = n + 1
	end
end
