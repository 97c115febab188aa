set client_min_messages = warning;
-- The rules of a card's published-post links: one row per link and card, at most 10 per card,
-- only web links with a real host, and platform, post id and place filled in by the server.
-- Safe to run again.

create unique index if not exists planner_card_live_posts_card_url on public.planner_card_live_posts (card_id, url);

-- The host of an http(s) link, lower-cased and without a trailing dot; null for anything else.
create or replace function public.planner_live_post_host(link text) returns text
language sql immutable as $$
  select rtrim(lower(substring(link from '^[Hh][Tt][Tt][Pp][Ss]?://(?:[^/?#@]*@)?([^/?#:]+)')), '.')
$$;

-- Whether the host is the domain or one of its subdomains.
create or replace function public.planner_live_post_host_is(host text, domain text) returns boolean
language sql immutable as $$
  select host = domain or right(host, char_length(domain) + 1) = '.' || domain
$$;

create or replace function public.planner_card_live_posts_fill() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  host text;
  path text;
  held integer;
begin
  -- Links are opened by other people's computers later: only plain web links get in.
  host := public.planner_live_post_host(new.url);
  if new.url is null or char_length(new.url) > 2048 or new.url ~ '\s' or host is null or host = ''
     or position('.' in host) = 0 then
    raise exception 'Not a link to a published post' using errcode = '22023', hint = 'planner_live_post_url';
  end if;

  if tg_op = 'INSERT' then
    perform 1 from public.planner_cards where id = new.card_id for update;
    select count(*), coalesce(max(p.position) + 1, 0) into held, new.position
      from public.planner_card_live_posts p where p.card_id = new.card_id;
    if held >= 10 then
      raise exception 'A card can hold up to 10 live post links' using errcode = 'P0001', hint = 'planner_live_post_limit';
    end if;
  elsif new.card_id is distinct from old.card_id then
    raise exception 'A link stays on its card' using errcode = '42501';
  elsif new.url = old.url then
    return new;
  end if;

  path := substring(new.url from '^[A-Za-z]+://[^/?#]*([^?#]*)');
  new.platform := case
    when public.planner_live_post_host_is(host, 'youtube.com') or public.planner_live_post_host_is(host, 'youtu.be')
      or public.planner_live_post_host_is(host, 'youtube-nocookie.com') then 'youtube'
    when public.planner_live_post_host_is(host, 'instagram.com') then 'instagram'
    when public.planner_live_post_host_is(host, 'tiktok.com') then 'tiktok'
    when public.planner_live_post_host_is(host, 'twitter.com') or public.planner_live_post_host_is(host, 'x.com') then 'twitter'
    when public.planner_live_post_host_is(host, 'linkedin.com') then 'linkedin'
    when host in ('podcasters.spotify.com', 'podcasts.apple.com', 'podcasts.google.com')
      or public.planner_live_post_host_is(host, 'anchor.fm') or public.planner_live_post_host_is(host, 'buzzsprout.com')
      or public.planner_live_post_host_is(host, 'podbean.com') or public.planner_live_post_host_is(host, 'spreaker.com')
      or public.planner_live_post_host_is(host, 'simplecast.com') or public.planner_live_post_host_is(host, 'transistor.fm')
      or public.planner_live_post_host_is(host, 'overcast.fm') or public.planner_live_post_host_is(host, 'pocketcasts.com')
      then 'podcast'
    else 'other'
  end;
  new.external_id := case new.platform
    when 'youtube' then coalesce(
      case when public.planner_live_post_host_is(host, 'youtu.be') then substring(path from '^/([A-Za-z0-9_-]{11})(?:/|$)') end,
      case when path ~ '^/watch/?$' then substring(new.url from '[?&]v=([A-Za-z0-9_-]{11})(?:[&#]|$)') end,
      substring(path from '^/(?:shorts|live|embed|v)/([A-Za-z0-9_-]{11})(?:/|$)'))
    when 'instagram' then substring(path from '^/(?:[A-Za-z0-9._]+/)?(?:p|reels?|tv)/([A-Za-z0-9_-]{5,64})(?:/|$)')
    when 'tiktok' then substring(path from '^/@[^/]+/(?:video|photo)/([0-9]{8,25})(?:/|$)')
  end;
  new.fetch_status := 'pending';
  new.title := null;
  new.views := null;
  new.likes := null;
  new.comments := null;
  new.stats_fetched_at := null;
  return new;
end $$;
drop trigger if exists planner_card_live_posts_fill on public.planner_card_live_posts;
create trigger planner_card_live_posts_fill before insert or update on public.planner_card_live_posts
  for each row execute function public.planner_card_live_posts_fill();
