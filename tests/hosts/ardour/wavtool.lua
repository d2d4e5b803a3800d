-- Small WAV helper for the Ardour harness, run by ardour7-lua (Lua 5.3; it
-- needs nothing from Ardour, so any Lua 5.3 runs it too). Samples are kept
-- as the exact float values in the files: comparisons are bit for bit.
--
--   wavtool.lua interleave OUT IN...    mono files in, one float WAV out
--   wavtool.lua compare REF TEST WINDOW finds the shift of TEST against REF
--                                       within +-WINDOW frames that matches
--                                       best and prints the differences
--   wavtool.lua stats FILE              peak and RMS of every channel
--
-- Results are printed as "key=value" words on one line for the driver.

local function fail (msg)
	io.stderr:write ("wavtool: " .. msg .. "\n")
	os.exit (2)
end

-- Reads a RIFF/WAVE file with 16/24/32-bit PCM or 32/64-bit float samples
-- (plain or WAVE_FORMAT_EXTENSIBLE), the forms libsndfile and JUCE write.
-- Returns { rate, channels, frames, data = { [c] = { samples } } }.
local function readwav (path)
	local f = io.open (path, "rb")
	if not f then fail ("cannot open " .. path) end
	local bytes = f:read ("a")
	f:close ()
	if #bytes < 12 or bytes:sub (1, 4) ~= "RIFF" or bytes:sub (9, 12) ~= "WAVE" then
		fail (path .. " is not a RIFF/WAVE file")
	end
	local pos = 13
	local fmt, data
	while pos + 8 <= #bytes + 1 do
		local id = bytes:sub (pos, pos + 3)
		local size = string.unpack ("<I4", bytes, pos + 4)
		if id == "fmt " then
			fmt = { string.unpack ("<I2I2I4I4I2I2", bytes, pos + 8) }
			if fmt[1] == 0xFFFE and size >= 40 then
				-- the sub-format GUID starts with the real format tag
				fmt[1] = string.unpack ("<I2", bytes, pos + 8 + 24)
			end
		elseif id == "data" then
			data = { pos + 8, math.min (size, #bytes - pos - 7) }
		end
		pos = pos + 8 + size + (size % 2)
	end
	if not fmt or not data then fail (path .. " has no fmt or data chunk") end
	local tag, channels, rate, bits = fmt[1], fmt[2], fmt[3], fmt[6]
	local code, scale
	if tag == 3 and bits == 32 then code = "<f"
	elseif tag == 3 and bits == 64 then code = "<d"
	elseif tag == 1 and bits == 16 then code, scale = "<i2", 32768
	elseif tag == 1 and bits == 24 then code, scale = "<i3", 8388608
	elseif tag == 1 and bits == 32 then code, scale = "<i4", 2147483648
	else fail (path .. ": unsupported sample format " .. tag .. "/" .. bits) end
	local width = bits // 8
	local frames = data[2] // (width * channels)
	local out = { rate = rate, channels = channels, frames = frames, data = {} }
	for c = 1, channels do out.data[c] = {} end
	local p = data[1]
	for i = 1, frames do
		for c = 1, channels do
			local v = string.unpack (code, bytes, p)
			out.data[c][i] = scale and v / scale or v
			p = p + width
		end
	end
	return out
end

-- 32-bit IEEE float WAV, format tag 3, as JUCE and libsndfile write it.
local function writewav (path, rate, chans)
	local channels, frames = #chans, #chans[1]
	local parts = {}
	for i = 1, frames do
		for c = 1, channels do parts[#parts + 1] = string.pack ("<f", chans[c][i]) end
	end
	local body = table.concat (parts)
	local fmt = string.pack ("<I2I2I4I4I2I2", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
	local f = io.open (path, "wb")
	if not f then fail ("cannot write " .. path) end
	f:write ("RIFF", string.pack ("<I4", 4 + 8 + #fmt + 8 + #body), "WAVE",
	         "fmt ", string.pack ("<I4", #fmt), fmt,
	         "data", string.pack ("<I4", #body), body)
	f:close ()
end

local cmd = arg[1]

if cmd == "interleave" then
	local chans, rate, frames = {}, nil, nil
	for i = 3, #arg do
		local w = readwav (arg[i])
		if w.channels ~= 1 then fail (arg[i] .. " is not mono") end
		if rate and (w.rate ~= rate or w.frames ~= frames) then
			fail (arg[i] .. " differs in rate or length from " .. arg[3])
		end
		rate, frames = w.rate, w.frames
		chans[#chans + 1] = w.data[1]
	end
	if #chans == 0 then fail ("interleave needs input files") end
	writewav (arg[2], rate, chans)
	print (string.format ("interleaved channels=%d frames=%d rate=%d", #chans, frames, rate))

elseif cmd == "stats" then
	local w = readwav (arg[2])
	local words = { string.format ("channels=%d frames=%d rate=%d", w.channels, w.frames, w.rate) }
	for c = 1, w.channels do
		local peak, sum = 0, 0
		for _, v in ipairs (w.data[c]) do
			local a = math.abs (v)
			if a > peak then peak = a end
			sum = sum + v * v
		end
		words[#words + 1] = string.format ("peak%d=%.6f rms%d=%.6f", c, peak, c, math.sqrt (sum / math.max (1, w.frames)))
	end
	print (table.concat (words, " "))

elseif cmd == "compare" then
	-- TEST[n + shift] is compared with REF[n] over the frames both have; the
	-- shift with the smallest largest difference wins (the nearest to 0 on
	-- a tie). A positive shift means TEST comes late.
	local ref, test = readwav (arg[2]), readwav (arg[3])
	local window = tonumber (arg[4] or "16")
	if ref.channels ~= test.channels then
		print (string.format ("result=channels ref_channels=%d test_channels=%d", ref.channels, test.channels))
		os.exit (1)
	end
	if ref.rate ~= test.rate then
		print (string.format ("result=rate ref_rate=%d test_rate=%d", ref.rate, test.rate))
		os.exit (1)
	end
	local function maxdiff (shift, limit)
		local worst, differing, count = 0, 0, 0
		local first = math.max (1, 1 - shift)
		local last = math.min (ref.frames, test.frames - shift)
		for c = 1, ref.channels do
			local r, t = ref.data[c], test.data[c]
			for n = first, last do
				local d = math.abs (r[n] - t[n + shift])
				if d ~= 0 then
					differing = differing + 1
					if d > worst then
						worst = d
						if limit and worst > limit then return worst, differing, -1 end
					end
				end
			end
			count = count + math.max (0, last - first + 1)
		end
		return worst, differing, count
	end
	local best, bestshift
	for k = 0, 2 * window do
		-- 0, 1, -1, 2, -2 ... so that ties go to the smallest shift
		local shift = (k % 2 == 1) and (k + 1) // 2 or -(k // 2)
		local worst = maxdiff (shift, best)
		if best == nil or worst < best then best, bestshift = worst, shift end
		if best == 0 then break end
	end
	local worst, differing, count = maxdiff (bestshift)
	local atzero = maxdiff (0)
	print (string.format ("result=%s shift=%d maxdiff=%.9g differing=%d compared=%d maxdiff_at_0=%.9g ref_frames=%d test_frames=%d",
	                      worst == 0 and "identical" or "different", bestshift, worst, differing, count, atzero,
	                      ref.frames, test.frames))
	os.exit (worst == 0 and 0 or 1)
else
	fail ("usage: wavtool.lua interleave|compare|stats ...")
end
